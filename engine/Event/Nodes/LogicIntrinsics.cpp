#include "engine/Core/String.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Bytecode/TemplateBytecodeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Exception.h"
#include "sdk/System/StringConversion.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace vl::event
{
	namespace
	{
		constexpr const char16_t* LOGIC_BUILTIN = u"Builtin";

		// The native behind Throw: the message's characters keep their low byte.
		void throwScriptError(const ExecutionState& state)
		{
			const core::String* message = state.pStack->Pop<const core::String*>();
			throw VLRuntimeError(sys::narrowString(message->ToView()));
		}

		sys::StringView s_throwSymbol;

		void compileThrow(CompilationCallContext& context)
		{
			context.AccessAttribute(0);
			context.Generator().WriteCallNative(s_throwSymbol);
		}

		// The bool is read through the reference, which stays beneath it for the store.
		void compileBoolToggle(CompilationCallContext& context)
		{
			const TemplateBytecodeGenerator<bool> typed(context.Generator());
			context.AccessAttribute(0);
			typed.WriteRead(true);
			typed.WriteInvert();
			typed.WriteCopy();
		}

		void compileBoolInvert(BaseCompilationCallContext& context)
		{
			context.AccessAttribute(0);
			TemplateBytecodeGenerator<bool>(context.Generator()).WriteInvert();
		}

		void compileBoolXor(BaseCompilationCallContext& context)
		{
			context.AccessAttributes();
			context.Generator().WriteXorInt();
		}

		enum class WildcardTest : std::uint8_t
		{
			Equal,
			NotEqual,
			Default,
			NotDefault,
		};

		template <WildcardTest Test>
		void compileWildcardTest(BaseCompilationCallContext& context)
		{
			context.AccessAttributes();
			const BytecodeTypeGenerator wildcard = context.WildcardGenerator();
			if constexpr (Test == WildcardTest::Equal)
				wildcard.WriteEqualsValue();
			else if constexpr (Test == WildcardTest::NotEqual)
				wildcard.WriteNotEqualsValue();
			else if constexpr (Test == WildcardTest::Default)
				wildcard.WriteIsDefault();
			else
				wildcard.WriteIsNotDefault();
		}

		template <WildcardTest Test>
		struct WildcardTestFold
		{
			void operator()(ConstexprEvaluationContext& context) const
			{
				if constexpr (Test == WildcardTest::Equal || Test == WildcardTest::NotEqual)
				{
					const auto values = context.QueryAttributeValues2();
					if (values)
						context.ReturnBool((*values)[0].AreValuesEqual((*values)[1]) == (Test == WildcardTest::Equal));
				}
				else
				{
					const auto value = context.QueryAttributeValue(0);
					if (value)
						context.ReturnBool(value->IsDefault() == (Test == WildcardTest::Default));
				}
			}
		};

		// Compare inputs after a match are never evaluated.
		void compileIsEqualToAny(IntrinsicConstContext& intrinsic)
		{
			BaseCompilationCallContext& context = intrinsic.callBase;
			BytecodeGenerator& generator = context.Generator();
			const BytecodeTypeGenerator wildcard = context.WildcardGenerator();
			const std::uint8_t count = intrinsic.base.GetNumAttributes();
			sys::Pointer<Label> match = generator.AddFutureLabel(false);
			const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(0);
			std::optional<AttributeAsLocalState> held;
			if (!constant)
				held = context.AccessAttributeAsLocal(0, false);
			for (std::uint8_t slot = 1; slot < count; ++slot)
			{
				if (constant)
					wildcard.WritePushValueConstant(constant->GetValue());
				else if (held->isReference)
				{
					generator.WriteLoadDword(TargetLocation(held->location));
					if (wildcard.CheckCanStoreOnStack())
						wildcard.WriteReadValue();
				}
				else
					wildcard.WriteLoadValue(TargetLocation(held->location));
				context.AccessAttribute(slot);
				wildcard.WriteEqualsValue();
				generator.WriteJumpIf(*match);
			}
			const TemplateBytecodeGenerator<bool> typed(generator);
			typed.WritePushConst(false);
			sys::Pointer<Label> end = generator.BeginWriteJump();
			generator.PlaceLabel(std::move(match));
			typed.WritePushConst(true);
			generator.PlaceLabel(std::move(end));
		}

		// The deciding value (false for And, true for Or) ends the chain and is the result.
		template <bool Or>
		void compileShortCircuit(IntrinsicConstContext& intrinsic)
		{
			BaseCompilationCallContext& context = intrinsic.callBase;
			BytecodeGenerator& generator = context.Generator();
			const std::uint8_t count = intrinsic.base.GetNumAttributes();
			sys::Pointer<Label> decided = generator.AddFutureLabel(false);
			context.AccessAttribute(0);
			const auto jumpIfDeciding = [&] { Or ? generator.WriteJumpIfInspectNotNull(*decided) : generator.WriteJumpIfInspectNull(*decided); };
			jumpIfDeciding();
			{
				const CompilationContext::ConditionalCall conditional = context.BeginConditionalCall();
				for (std::uint8_t slot = 1; slot + 1 < count; ++slot)
				{
					context.AccessAttribute(slot);
					jumpIfDeciding();
				}
				context.AccessAttribute(static_cast<std::uint8_t>(count - 1));
			}
			generator.PlaceLabel(std::move(decided));
		}

		// All constant: the plain answer. Otherwise a constant deciding input
		// anywhere decides, since the others cannot change the result.
		template <bool Or>
		struct ShortCircuitFold
		{
			void operator()(ConstexprEvaluationContext& context) const
			{
				const std::uint8_t count = context.GetNumAttributes();
				for (std::uint8_t slot = 0; slot < count; ++slot)
				{
					const std::optional<bool> value = context.QueryAttributeValueAs<bool>(slot);
					if (value && *value == Or)
					{
						context.ReturnBool(Or);
						return;
					}
				}
				for (std::uint8_t slot = 0; slot < count; ++slot)
					if (!context.QueryAttributeValueAs<bool>(slot))
						return;
				context.ReturnBool(!Or);
			}
		};

		template <class From, class To>
		void compileCast(BaseCompilationCallContext& context)
		{
			context.AccessAttribute(0);
			const TemplateBytecodeGenerator<From> typed(context.Generator());
			if constexpr (std::is_same_v<To, float>)
				typed.WriteToFloat();
			else
				typed.WriteToInt();
		}

		void compileNothing(BaseCompilationCallContext&) {}

		struct LiteralFold
		{
			void operator()(ConstexprEvaluationContext& context) const
			{
				if (!context.ReturnAttributeValue(0))
					context.ReportError(CompileError::ConstexprEvaluation, u"Literal-node must be connected to a constant expression.");
			}
		};

		template <bool Valid>
		void compileObjectTest(IntrinsicConstContext& intrinsic)
		{
			BaseCompilationCallContext& context = intrinsic.callBase;
			context.AccessAttribute(0);
			const StaticSectionID* section = intrinsic.base.GetSectionIfStatic();
			if constexpr (Valid)
				context.WildcardGenerator().WriteIsObjectValid(section);
			else
				context.WildcardGenerator().WriteIsObjectInvalid(section);
		}

		// Only a null object is settled at compile time: a set one may have become invalid when the code runs.
		template <bool Valid>
		struct ObjectTestFold
		{
			void operator()(ConstexprEvaluationContext& context) const
			{
				const std::optional<core::ConstVariableView> value = context.QueryAttributeValue(0);
				if (value && value->GetDataPointer() && value->ToObject().IsNull())
					context.ReturnBool(!Valid);
			}
		};

		template <class From, class To>
		void registerCast(sys::WStringView text, To (*convert)(From))
		{
			const auto entry = impl::registerIntrinsicBind<To(From)>(&compileCast<From, To>,
				impl::MakeConstexprFunctorHelper<From>::template MakeFunctor<To>(convert), LOGIC_BUILTIN, text);
			Registry::SetAsConversion(*entry, core::TypeId(core::typeIdOf<From>().GetType()), core::TypeId(core::typeIdOf<To>().GetType()));
		}

		float intToFloat(std::int32_t value) { return static_cast<float>(value); }
		// Truncated toward zero; out of range gives what the processor's conversion gives (0x80000000).
		std::int32_t floatToInt(float value)
		{
			if (!(value > -2147483649.0f && value < 2147483648.0f))
				return std::numeric_limits<std::int32_t>::min();
			return static_cast<std::int32_t>(value);
		}
		std::int32_t boolToInt(bool value) { return value ? 1 : 0; }
		std::int32_t byteToInt(std::uint8_t value) { return value; }
	}

	namespace impl
	{
		void registerLogicIntrinsics()
		{
			s_throwSymbol = SymbolRegistry::RegisterNativeCall("ThrowImpl", &throwScriptError);
			SymbolRegistry::SetNativeCallStackEffect(s_throwSymbol, 8, 0);

			registerIntrinsicBind<void(sys::WStringView)>(&compileThrow, LOGIC_BUILTIN, u"Throw(message)");
			registerIntrinsicBind<bool(bool)>(&compileBoolInvert, MakeConstexprFunctorHelper<bool>::MakeFunctor<bool>([](bool value) { return !value; }),
				LOGIC_BUILTIN, u"BoolInvert");
			registerIntrinsicBind<void(bool&)>(&compileBoolToggle, LOGIC_BUILTIN, u"BoolToggle");
			using View = core::ConstVariableView;
			registerIntrinsicBind<bool(View, View), AllowWildcardArrayCallback>(&compileWildcardTest<WildcardTest::Equal>,
				WildcardTestFold<WildcardTest::Equal>{}, LOGIC_BUILTIN, u"IsEqual");
			registerIntrinsicBind<bool(View, RepeatAttributePlusOne<View>), IsEqualToAnyCallback>(&compileIsEqualToAny, LOGIC_BUILTIN,
				u"IsEqualToAny(value, compare)");
			registerIntrinsicBind<bool(View, View), AllowWildcardArrayCallback>(&compileWildcardTest<WildcardTest::NotEqual>,
				WildcardTestFold<WildcardTest::NotEqual>{}, LOGIC_BUILTIN, u"IsNotEqual");
			registerIntrinsicBind<bool(View), AllowWildcardArrayCallback>(&compileWildcardTest<WildcardTest::Default>,
				WildcardTestFold<WildcardTest::Default>{}, LOGIC_BUILTIN, u"IsDefault");
			registerIntrinsicBind<bool(View), AllowWildcardArrayCallback>(&compileWildcardTest<WildcardTest::NotDefault>,
				WildcardTestFold<WildcardTest::NotDefault>{}, LOGIC_BUILTIN, u"IsNotDefault");
			registerIntrinsicBind<bool(bool, bool)>(&compileBoolXor,
				MakeConstexprFunctorHelper<bool, bool>::MakeFunctor<bool>([](bool a, bool b) { return a != b; }), LOGIC_BUILTIN, u"BoolXor");
			registerIntrinsicBind<bool(RepeatAttributePlusOne<bool>)>(&compileShortCircuit<false>, ShortCircuitFold<false>{}, LOGIC_BUILTIN, u"BoolAnd");
			registerIntrinsicBind<bool(RepeatAttributePlusOne<bool>)>(&compileShortCircuit<true>, ShortCircuitFold<true>{}, LOGIC_BUILTIN, u"BoolOr");
			registerCast<std::int32_t, float>(u"IntToFloat", &intToFloat);
			registerCast<float, std::int32_t>(u"FloatToInt", &floatToInt);
			registerCast<bool, std::int32_t>(u"BoolToInt", &boolToInt);
			registerCast<std::uint8_t, std::int32_t>(u"ByteToInt", &byteToInt);
		}

		void registerLiteralIntrinsic()
		{
			using View = core::ConstVariableView;
			registerIntrinsicBind<View(View), AllowWildcardArrayCallback>(&compileNothing, LiteralFold{}, LOGIC_BUILTIN, u"literal Literal(value)");
		}

		void registerValidityIntrinsics()
		{
			using View = core::ConstVariableView;
			registerIntrinsicBind<bool(View), OnlyObjectCallback>(&compileObjectTest<true>, ObjectTestFold<true>{}, LOGIC_BUILTIN, u"valid IsValid(object)");
			registerIntrinsicBind<bool(View), OnlyObjectCallback>(&compileObjectTest<false>, ObjectTestFold<false>{}, LOGIC_BUILTIN, u"null IsNull(object)");
		}
	}
}
