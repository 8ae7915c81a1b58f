#pragma once
// The getter and setter node family every readable or writable variable goes
// through: members of script classes, method locals, command-data fields of a
// method and bound members of engine objects. A variable kind derives its
// getter from BaseVariableGetterRegistryEntry<its entry base> and supplies
// the load of the value; its setter from BaseVariableSetterRegistryEntry<...>
// and supplies the target access, the copy of the current value and the
// store. The family writes the rest: the call or constant-call frame of a
// getter, the null check of a setter's target object, and the scoped forms
// of a setter ("Restore" and "Set", chosen by the node's VariableSetterData)
// that undo the store where the path of output 0 ends.
//
//     class LocalVariableGetterEntry final : public BaseVariableGetterRegistryEntry<BaseLocalVariableEntry>
//     {
//         void CompileLoadValue(BaseCompilationCallContext& call, bool asReference) const override;
//     };

#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "engine/Event/Model/VariableUnapplyMode.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::event
{
	class BaseCompilationContext;
	class CompilationErrorContext;
	class DynamicDeclaration;
	class EvaluationContext;
	class RuntimeCommand;

	// Who owns the variable a setter writes, and so where its value input is.
	enum class VariableSetterTarget : std::uint8_t
	{
		// No owning object (a local, a static variable): value input 0.
		None = 0,
		// The entry finds the owner itself: accessed first, value input 0.
		Implicit = 1,
		// Attribute 0 holds the node's own object: accessed first, value input 1.
		Self = 2,
		// Attribute 0 holds an object that may be null: accessed and null-checked, value input 1.
		Object = 3,
	};

	// The data of every setter node.
	struct VariableSetterData final : CommandData<VariableSetterData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		// Scoped for "Restore" and "Set"; plain without data (or with data of another kind).
		static ScopedCommandType CheckIsScoped(const RuntimeCommand& command) noexcept;
		static VariableUnapplyMode GetMode(const BaseCommandData* data) noexcept;
		// A scoped mode adds the output "done", "Set" also the attribute "unapply" starting at the default value.
		static void GenerateDynamicDeclaration(core::ConstVariableView defaultValue, const EvaluationContext& context,
			DynamicDeclaration& declaration);

		VariableUnapplyMode m_unapplyMode = VariableUnapplyMode::None;
	};

	// "VariableUnapplyMode" among the reflected enums, then VariableSetterData among the command data (once).
	void registerVariableNodeTypes();

	namespace impl
	{
		class VariableGetterImpl
		{
		public:
			// The value as the compiler may assume it (a static const variable's), else an empty view.
			virtual core::ConstVariableView QueryConstantValue(const BaseCompilationContext& context) const;

		protected:
			VariableGetterImpl() = default;
			VariableGetterImpl(const VariableGetterImpl&) = default;
			~VariableGetterImpl() = default;

			// Pushes the value onto the script stack, or its address with asReference.
			virtual void CompileLoadValue(BaseCompilationCallContext& call, bool asReference) const = 0;

			bool CanBeTrivial(const RuntimeCommand&) const noexcept { return true; }
			// A pinned getter loads into the target of return 0 inside a
			// return-checked call (nothing when no one reads it); a pure one
			// pushes the value where it is read.
			void CompileVariableGetter(CompilationContext& context) const;
		};

		class VariableSetterImpl
		{
		protected:
			VariableSetterImpl() = default;
			VariableSetterImpl(const VariableSetterImpl&) = default;
			~VariableSetterImpl() = default;

			virtual VariableSetterTarget QueryTargetKind(CompilationCallContext& call) const = 0;
			// The value input: behind the owner attribute where the node has one.
			virtual std::uint8_t QueryValueAttribute(VariableSetterTarget kind) const
			{
				return kind == VariableSetterTarget::Self || kind == VariableSetterTarget::Object ? 1 : 0;
			}
			// Pushes the object that owns the variable.
			virtual void CompileAccessTarget(CompilationCallContext& call) const = 0;
			// Copies the current value into the local, consuming the owner object as a load does.
			virtual void CompileSaveValue(CompilationCallContext& call, const LocalLocation& local) const = 0;
			// Pops the value (and the owner object below it, where there is one) and stores it.
			virtual void CompileStoreValue(CompilationCallContext& call) const = 0;

			void CompileVariableSetter(CompilationCallContext& call) const;
		};

		class VariableGetterEntryErrorHandler
		{
		protected:
			~VariableGetterEntryErrorHandler() = default;
			virtual void OnCheckCustomCompileErrorsVariable(CompilationErrorContext&) const {}
			void CheckVariableErrors(CompilationErrorContext& context) const { OnCheckCustomCompileErrorsVariable(context); }
		};

		class VariableSetterEntryErrorHandler
		{
		protected:
			~VariableSetterEntryErrorHandler() = default;
			virtual void OnCheckCustomCompileErrorsVariable(CompilationErrorContext&) const {}
			// A scoped setter's unreachable "done" and equal "Set" constants, then the kind's own checks.
			void CheckVariableErrors(CompilationErrorContext& context) const;
		};

		// By reference when the return is declared stored by reference, else as its type travels on the script stack.
		AttributeStorageType attributeStorageForVariableGetter(AttributeStorageContext context);
		// No owner attribute, or only the unconnected constant self object.
		bool checkCanBeTrivialVariableGetter(const RuntimeCommand& command);
	}

	template <class Base>
	class BaseVariableGetterRegistryEntry : public Base, public impl::VariableGetterEntryErrorHandler, public impl::VariableGetterImpl
	{
	public:
		// Whether the variable kind allows its getters to be read in place.
		virtual bool QueryTrivialVariable() const { return true; }

	protected:
		using Base::Base;

		void OnCompile(CompilationContext& context) const override { CompileVariableGetter(context); }
		void OnCheckCustomCompileErrors(CompilationErrorContext& context) const override { CheckVariableErrors(context); }
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override
		{
			return impl::attributeStorageForVariableGetter(context);
		}
		bool QueryTrivialCommand(const RuntimeCommand& command) const override
		{
			return CanBeTrivial(command) && impl::checkCanBeTrivialVariableGetter(command) && QueryTrivialVariable();
		}
	};

	template <class Base>
	class BaseVariableSetterRegistryEntry : public Base, public impl::VariableSetterEntryErrorHandler, public impl::VariableSetterImpl
	{
	protected:
		using Base::Base;

		// The variable's default value: where the "unapply" input of a "Set" setter starts.
		virtual core::ConstVariableView QueryDefaultValue() const = 0;

		void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration) const override
		{
			VariableSetterData::GenerateDynamicDeclaration(QueryDefaultValue(), context, declaration);
		}
		sys::Pointer<BaseCommandData> OnCreateData() const override { return sys::Pointer<BaseCommandData>(new VariableSetterData()); }
		bool QueryScopedOutputSlot(ConditionalSlotContext context) const override { return context.slot == 0; }
		ScopedCommandType QueryScopedCommand(const RuntimeCommand& command) const override { return VariableSetterData::CheckIsScoped(command); }
		void OnCheckCustomCompileErrors(CompilationErrorContext& context) const override { CheckVariableErrors(context); }
		void OnCompile(CompilationContext& context) const override
		{
			CompilationCallContext call(context, context.BeginCall());
			CompileVariableSetter(call);
		}
	};

	// A getter whose pins are given at construction (bound members, component attributes).
	class VariableGetterRegistryEntry : public BaseVariableGetterRegistryEntry<RegistryEntry>
	{
	public:
		bool QueryTrivialVariable() const override { return false; }

	protected:
		explicit VariableGetterRegistryEntry(Declaration&& declaration);

		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;
		Declaration GenerateDeclaration() const override { return Declaration(); }
	};

	// A setter whose pins are given at construction (bound members, component attributes).
	class VariableSetterRegistryEntry : public BaseVariableSetterRegistryEntry<IntrinsicRegistryEntry<0, void>>
	{
	public:
		sys::WStringView GetTypeName() const { return QueryTypeName(); }

	protected:
		explicit VariableSetterRegistryEntry(Declaration&& declaration);

		// The name of the type that owns the variable.
		virtual sys::WStringView QueryTypeName() const = 0;

	private:
		// Never reached: the family compiles the setter itself.
		void OnCompileIntrinsic(CompilationCallContext& call) const override { CompileVariableSetter(call); }
	};
}
