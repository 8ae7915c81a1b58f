#pragma once
// Getter and setter nodes of an attribute of an engine object that scripts
// reach through the execution's game context (a game system's member, say):
//
//     impl::registerVariableBindEntry<GameTimeSystem>("GameTimeSystem", {u"Get{}", u"Set{}"}, path, {&accessGameTime},
//         updatePlayedTimeEntry, false);
//
// Both stand on the getter and setter node family (Nodes/VariableNodes.h):
// the getter is a pure node returning the value, the setter has execution
// pins, one input whose default is the attribute's default, and the family's
// scoped forms. The owner is found at run time and may be missing: a
// missing owner skips the setter and gives the getter the type's default.

#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/AttributeAccess.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/VariableNodes.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Game/GameContext.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <optional>
#include <string>
#include <utility>

namespace vl::event
{
	// Node name patterns; "{}" stands for the attribute's name.
	struct VariableNameFormatter
	{
		sys::WStringView getter;
		sys::WStringView setter;
	};

	// How the owner object is found from the execution's game context.
	struct VariableOwnerData
	{
		SymbolRegistry::NativeCall access;
	};

	// What the attribute nodes' direct call gets from the running script: the
	// execution's game context, through which they find their owner object.
	// (The compiled form of these nodes goes through the attribute functors.)
	struct BindCallState
	{
		const game::GameContext& context;
		float deltaTime = 0.0f;
	};

	namespace impl
	{
		[[noreturn]] void throwNoOwner(sys::WStringView node);
		// The setter's value: the given input, else the attribute's default; a value of another type is refused.
		core::ConstVariableView bindSetterValue(sys::WStringView node, sys::WStringView attribute, core::ConstVariableView defaultValue,
			sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs);

		// The owner finder of T's bound members, kept for generated code.
		template <class T>
		inline SymbolRegistry::NativeCall g_boundMemberOwner = nullptr;

		// Generated code's owner access: pops the game context, pushes the
		// owner object (null without a context or an owner).
		template <class T>
		void accessBoundMemberOwner(const ExecutionState& state)
		{
			const auto* context = state.pStack->Pop<const game::GameContext*>();
			state.pStack->Push<void*>(context ? g_boundMemberOwner<T>(*context) : nullptr);
		}

		// "AccessMemberClass_{owner}" among the natives generated code calls.
		template <class T>
		sys::StringView registerBoundMemberOwner(sys::StringView ownerName, SymbolRegistry::NativeCall access)
		{
			if (!g_boundMemberOwner<T>)
				g_boundMemberOwner<T> = access;
			return SymbolRegistry::RegisterNativeCall(sys::format("AccessMemberClass_{}", ownerName), &accessBoundMemberOwner<T>);
		}

		// What the getter and the setter of a bound member share: the member,
		// how its owner is found, and the direct call tools and tests make.
		template <class T>
		class VariableBindEntry
		{
		public:
			using Attribute = core::ReferenceAttributeEntry<T>;

			VariableBindEntry(const VariableBindEntry&) = delete;
			VariableBindEntry& operator=(const VariableBindEntry&) = delete;
			virtual ~VariableBindEntry() = default;

			// The getter returns the member, the setter stores its input (or the default) and returns nothing.
			core::Variable Invoke(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs) const
			{
				T* owner = static_cast<T*>(m_owner.access(state.context));
				if (!owner)
					throwNoOwner(QueryBindName());
				return OnInvoke(*owner, inputs);
			}

		protected:
			VariableBindEntry(const Attribute& attribute, VariableOwnerData owner, sys::StringView ownerName)
				: m_attribute(attribute), m_owner(owner), m_context(u"BindVariable_" + sys::fromUtf8(ownerName)),
				  m_definition(m_context, attribute.GetAttributeFunctions(), attribute.GetName()),
				  m_ownerAccess(registerBoundMemberOwner<T>(ownerName, owner.access))
			{
			}

			// Pushes the owner object, null when there is none; the call must check it.
			void WriteOwner(BaseCompilationCallContext& call) const
			{
				call.WriteLoadContext();
				call.Generator().WriteCallNative(m_ownerAccess);
			}

			virtual sys::WStringView QueryBindName() const = 0;
			virtual core::Variable OnInvoke(T& owner, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs) const = 0;

			const Attribute& m_attribute;
			VariableOwnerData m_owner;
			std::u16string m_context;
			AttributeDefinition m_definition;
			sys::StringView m_ownerAccess;
		};

		template <class T>
		class VariableBindGetterEntry final : public VariableGetterRegistryEntry, public VariableBindEntry<T>
		{
		public:
			using Attribute = typename VariableBindEntry<T>::Attribute;

			VariableBindGetterEntry(std::u16string name, const Attribute& attribute, VariableOwnerData owner, sys::StringView ownerName)
				: VariableGetterRegistryEntry(MakeDeclaration(std::move(name), attribute)), VariableBindEntry<T>(attribute, owner, ownerName)
			{
				MarkAsBind();
			}

		private:
			static Declaration MakeDeclaration(std::u16string name, const Attribute& attribute)
			{
				Declaration::Returns returns;
				returns.EmplaceBack(attribute.GetName().ToString(), attribute.GetTypeId(), false);
				return Declaration::CreateConst(std::move(name), {}, std::move(returns));
			}

			// Behind the owner's null check; a reference read of a missing
			// owner refers to a default value of the call's own, made before
			// the check so that both paths leave it set.
			void CompileLoadValue(BaseCompilationCallContext& call, bool asReference) const override
			{
				const core::TypeId type = this->m_attribute.GetTypeId();
				std::optional<LocalLocation> fallback;
				if (asReference)
					fallback = call._GetContext().AllocateLocal(LocalVariableType(type), CompilationContext::LIFETIME_CALL, true);
				this->WriteOwner(call);
				call.GenerateNullCheckedCall([&] { call.WriteAttributeGetter(std::nullopt, asReference, this->m_definition); },
					[&]
					{
						if (fallback)
							call.Generator().WriteLoadAsRef(TargetLocation(*fallback));
						else
							call.TypeGenerator(type).WritePushDefaultValueConstant();
					});
			}

			sys::WStringView QueryBindName() const override { return GetName(); }
			core::Variable OnInvoke(T& owner, sys::ArrayView<const core::ConstVariableView, std::uint8_t>) const override
			{
				return this->m_attribute.GetValue(owner);
			}
		};

		template <class T>
		class VariableBindSetterEntry final : public VariableSetterRegistryEntry, public VariableBindEntry<T>
		{
		public:
			using Attribute = typename VariableBindEntry<T>::Attribute;

			VariableBindSetterEntry(std::u16string name, const Attribute& attribute, VariableOwnerData owner, sys::StringView ownerName)
				: VariableSetterRegistryEntry(MakeDeclaration(std::move(name), attribute)), VariableBindEntry<T>(attribute, owner, ownerName),
				  m_ownerName(sys::fromUtf8(ownerName))
			{
				MarkAsBind();
			}

		private:
			static Declaration MakeDeclaration(std::u16string name, const Attribute& attribute)
			{
				Declaration::Attributes attributes;
				attributes.EmplaceBack(attribute.GetName().ToString(), core::BaseAttributeEntry::TypeParam(attribute.GetDefault()), false, false, true);
				return Declaration::CreateNonConst(std::move(name), std::move(attributes), {});
			}

			sys::WStringView QueryTypeName() const override { return m_ownerName; }
			core::ConstVariableView QueryDefaultValue() const override { return this->m_attribute.GetDefault(); }

			// The owner is no input: it is found at run time and checked for null whatever the node says.
			VariableSetterTarget QueryTargetKind(CompilationCallContext&) const override { return VariableSetterTarget::Object; }
			std::uint8_t QueryValueAttribute(VariableSetterTarget) const override { return 0; }
			void CompileAccessTarget(CompilationCallContext& call) const override
			{
				this->WriteOwner(call);
				call.RequireNullCheck();
			}
			void CompileSaveValue(CompilationCallContext& call, const LocalLocation& local) const override
			{
				call.WriteAttributeGetter(std::nullopt, false, this->m_definition);
				call.TypeGenerator(this->m_attribute.GetTypeId()).WriteStoreValue(TargetLocation(local), true);
			}
			void CompileStoreValue(CompilationCallContext& call) const override { call.WriteAttributeSetter(this->m_definition); }

			sys::WStringView QueryBindName() const override { return GetName(); }
			core::Variable OnInvoke(T& owner, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs) const override
			{
				this->m_attribute.SetValue(owner, bindSetterValue(GetName(), this->m_attribute.GetName(), this->m_attribute.GetDefault(), inputs));
				return core::Variable();
			}

			std::u16string m_ownerName;
		};

		// Registers, once per owner, the native call "AccessMemberClass_{owner}"
		// and the attribute context "BindVariable_{owner}", then the getter and,
		// unless read-only, the setter in the global scope under the path. The
		// attribute entry must outlive the nodes (a static attribute list).
		template <class T>
		void registerVariableBindEntry(sys::StringView ownerName, VariableNameFormatter names, sys::WStringView sourcePath,
			VariableOwnerData owner, const core::ReferenceAttributeEntry<T>& attribute, bool readOnly)
		{
			const sys::StringView nativeCall = SymbolRegistry::RegisterNativeCall(sys::format("AccessMemberClass_{}", ownerName), owner.access);
			SymbolRegistry::RegisterAttributeContext(sys::format("BindVariable_{}", ownerName), nativeCall);
			registerEntry(GLOBAL_SCOPE,
				sys::SharedPtr<RegistryEntry>(new VariableBindGetterEntry<T>(sys::format(names.getter, attribute.GetName()), attribute, owner, ownerName)),
				sourcePath);
			if (!readOnly)
				registerEntry(GLOBAL_SCOPE,
					sys::SharedPtr<RegistryEntry>(
						new VariableBindSetterEntry<T>(sys::format(names.setter, attribute.GetName()), attribute, owner, ownerName)),
					sourcePath);
		}
	}
}
