#pragma once
// Run-time casts between script classes. A value is an instance of a class
// when its class path is the class's own path (the same pointer) or a longer
// path that starts with it. Built-in casts take script instance objects and
// yield their owners; custom casts take engine objects whose class path a
// cast helper's function supplies, and yield the value itself. Compiled code
// calls the natives and functors registered here with the target class (and
// the target location) resolved at compile time.

#include "engine/Core/Object.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Bytecode/CompilerMessage.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl::event
{
	class BaseCompilationContext;
	class BytecodeDeserializeStream;
	class CompilationCallContext;
	struct IntrinsicConstContext;
	class BytecodeFormatStream;
	class BytecodeSerializeStream;
	class TypeInfoData;

	namespace impl
	{
		// The class path of a non-null value of a cast helper.
		using TypeChainFunction = const std::uint8_t* (*)(const void* value);

		// The registered names of one cast helper's functors; they stay valid until the process ends.
		struct CustomCastFunctions
		{
			sys::StringView instanceOf;
			sys::StringView constCast;
			sys::StringView constCastInfo;
			sys::StringView constCastInfoInverse;
			sys::StringView castInfo;
			sys::StringView typeCastForced;
		};

		// The target class of a cast functor.
		struct TypeInfoReference
		{
			const TypeInfoData* type = nullptr;

			const std::uint8_t* GetChain() const noexcept;
			// By the class name, as the class is found again when code is read.
			std::uint64_t Hash() const noexcept;
			friend bool operator==(TypeInfoReference, TypeInfoReference) noexcept = default;
		};

		// The object type a location cast stores, with the reference increment of its values.
		struct AddRefObjectWrapper
		{
			std::uint8_t objectType = 0xFF;
			void (*addRef)(void* object) = nullptr;

			static AddRefObjectWrapper Make(std::uint8_t objectType);
			std::uint64_t Hash() const noexcept;
			friend bool operator==(AddRefObjectWrapper, AddRefObjectWrapper) noexcept = default;
		};

		// The value with class path `own` is an instance of the class with path `wanted`.
		bool isCompatibleTypeChain(const std::uint8_t* wanted, const std::uint8_t* own) noexcept;

		// Registers the built-in cast natives and functors; later calls register nothing.
		void initCasts();
		bool areCastsInitialized() noexcept;
		// The names of "CastDummy" and "CastInfo" (empty before initCasts).
		sys::StringView getCastDummyName() noexcept;
		sys::StringView getCastInfoName() noexcept;

		// Registers one cast helper's functors under "{Kind}_{helper}"; a name
		// registered before keeps its first functor and type-chain function.
		sys::Pointer<CustomCastFunctions> initCustomCasts(sys::WStringView helperName, TypeChainFunction typeChain);

		// "Object was null." for null, "Object has an incompatible type." otherwise.
		[[noreturn]] void throwTypeCastError(const void* value);

		// A cast whose input is a known constant: decided unless the input is
		// not constant or is an object of an indirect type (whose class is
		// only known at run time); null always fails.
		struct ConstexprCastCheck
		{
			bool outcome = false;
			bool decided = false;
		};
		ConstexprCastCheck checkConstexprCast(const std::optional<core::Object>& object, const BaseCompilationContext& context,
			core::SpecificType target);

		// The cast node with execution pins: output 0 on success (the only one
		// when forced), 1 on failure, 2 after it in sequence mode; return 0 the
		// cast value. `custom` null means the built-in casts. The emitted code
		// does not depend on the helper's name.
		void compileCast(CompilationCallContext& context, bool forced, bool sequence, core::SpecificType target, const TypeInfoData& type,
			sys::WStringView helperName, const CustomCastFunctions* custom);
		// The same node when the value's static type already satisfies the target: only the null test remains.
		void compileCastDummy(CompilationCallContext& context, bool forced, bool sequence, core::SpecificType target, bool custom);
		// The pure cast node: return 0 the cast value, return 1 the success flag.
		void compileConstCast(IntrinsicConstContext& context, bool forced, const TypeInfoData& type, const CustomCastFunctions* custom);
		void compileConstCastDummy(IntrinsicConstContext& context, bool forced, bool custom);
		// The instance test node: return 0 the flag.
		void compileIsInstanceOf(IntrinsicConstContext& context, const TypeInfoData& type, const CustomCastFunctions* custom);
		void writeIsInstanceOfDummyResult(IntrinsicConstContext& context);

		// The name the object type index is registered under; empty when unregistered.
		sys::WStringView getObjectName(std::uint8_t objectType);

		// The constant evaluations of the cast nodes. The evaluation context
		// gives the constant of attribute 0 (`QueryAttributeValue(slot, flag)`,
		// absent when not constant), the command's compilation context
		// (`GetBaseContext()`), `ReportError(CompileError, text)` and the
		// results (`ReturnVariable`, `ReturnValues`, `ReturnBool`). Nothing is
		// returned when the outcome is not decided: the node is compiled.
		template <class Context>
		ConstexprCastCheck queryConstexprCast(Context& context, core::SpecificType target, core::Object& object)
		{
			std::optional<core::Object> constant;
			if (const auto value = context.QueryAttributeValue(0, false))
				constant = object = value->ToObject();
			return checkConstexprCast(constant, context.GetBaseContext(), target);
		}

		inline core::Variable makeConstexprCastResult(const core::Object& object, bool outcome, core::SpecificType target)
		{
			return core::Variable::FromObject(core::Object(outcome ? object.GetObjectPtr() : nullptr, target));
		}

		template <class Context>
		void evaluateConstexprCast(Context& context, bool forced, core::SpecificType target)
		{
			core::Object object;
			const ConstexprCastCheck check = queryConstexprCast(context, target, object);
			if (!check.decided)
				return;
			if (forced && !check.outcome)
			{
				context.ReportError(CompileError::ConstexprEvaluation, u"Forced cast of constexpr-object failed.");
				return;
			}
			context.ReturnVariable(makeConstexprCastResult(object, check.outcome, target));
		}

		template <class Context>
		void evaluateConstexprConstCast(Context& context, bool forced, core::SpecificType target)
		{
			core::Object object;
			const ConstexprCastCheck check = queryConstexprCast(context, target, object);
			if (!check.decided)
				return;
			if (forced)
			{
				if (!check.outcome)
					context.ReportError(CompileError::ConstexprEvaluation, u"Forced const-cast of constexpr-object failed.");
				else
					context.ReturnVariable(makeConstexprCastResult(object, true, target));
				return;
			}
			std::vector<core::Variable> values;
			values.push_back(makeConstexprCastResult(object, check.outcome, target));
			values.push_back(core::Variable::FromValue(check.outcome));
			context.ReturnValues(std::move(values));
		}

		template <class Context>
		void evaluateConstexprIsInstanceOf(Context& context, core::SpecificType target)
		{
			core::Object object;
			const ConstexprCastCheck check = queryConstexprCast(context, target, object);
			if (check.decided)
				context.ReturnBool(check.outcome);
		}
	}

	template <class T>
	struct FunctorArgumentHelper;

	// Block data: the class name, found again among the registered classes
	// (an unknown name throws std::out_of_range). Listed as "[TypeInfo_{name}]".
	template <>
	struct FunctorArgumentHelper<impl::TypeInfoReference>
	{
		static constexpr const char* Name = "TypeInfo";
		static void Serialize(BytecodeSerializeStream& stream, impl::TypeInfoReference target);
		static impl::TypeInfoReference Deserialize(BytecodeDeserializeStream& stream);
		static void Format(BytecodeFormatStream& stream, impl::TypeInfoReference target);
		static std::string FormatValue(impl::TypeInfoReference target);
	};

	// Block data: the object type's name; the reference increment is taken again from its registration.
	template <>
	struct FunctorArgumentHelper<impl::AddRefObjectWrapper>
	{
		static constexpr const char* Name = "ObjectType";
		static void Serialize(BytecodeSerializeStream& stream, impl::AddRefObjectWrapper object);
		static impl::AddRefObjectWrapper Deserialize(BytecodeDeserializeStream& stream);
		static void Format(BytecodeFormatStream& stream, impl::AddRefObjectWrapper object);
		static std::string FormatValue(impl::AddRefObjectWrapper object);
	};
}
