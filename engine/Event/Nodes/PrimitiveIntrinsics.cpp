#include "engine/Event/Nodes/PrimitiveIntrinsics.h"

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Bytecode/TemplateBytecodeGenerator.h"
#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"
#include "engine/Event/Nodes/PrimitiveMath.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace vl::event
{
	namespace
	{
		enum class PrimitiveOperation : std::uint8_t
		{
			Add,
			Sub,
			Mul,
			Div,
			Mod,
			LessEqual,
			Less,
			GreaterEqual,
			Greater,
		};

		constexpr const char16_t* PRIMITIVE_BUILTIN = u"Builtin";

		// The folded computation of one operation; the compiled code gives the same value.
		template <class T>
		struct PrimitiveRules
		{
			static constexpr bool IsByte = std::is_same_v<T, std::uint8_t>;
			static constexpr bool IsInt = std::is_same_v<T, std::int32_t>;

			static void CheckDivisor(T dividend, T divisor, bool remainder)
			{
				if (divisor == T(0))
					throw VLException(remainder ? "Division by zero in modulo." : "Division by zero.");
				if constexpr (IsInt)
					if (dividend == std::numeric_limits<std::int32_t>::min() && divisor == -1)
						throw VLException(sys::format(remainder ? "Integer overflow: {} cannot be taken modulo {}." : "Integer overflow: {} cannot be divided by {}.",
							dividend, divisor));
			}

			// Int wraps modulo 2^32, Byte modulo 256.
			static T Add(T a, T b) noexcept
			{
				if constexpr (IsInt)
					return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
				else
					return static_cast<T>(a + b);
			}
			static T Sub(T a, T b) noexcept
			{
				if constexpr (IsInt)
					return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
				else
					return static_cast<T>(a - b);
			}
			static T Mul(T a, T b) noexcept
			{
				if constexpr (IsInt)
					return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
				else
					return static_cast<T>(a * b);
			}
			static T Div(T a, T b)
			{
				CheckDivisor(a, b, false);
				return static_cast<T>(a / b);
			}
			static T Mod(T a, T b)
			{
				CheckDivisor(a, b, true);
				if constexpr (std::is_same_v<T, float>)
					return std::fmod(a, b);
				else
					return static_cast<T>(a % b);
			}
		};

		// The Int instructions leave a Byte sum, difference or product in 32
		// bits: reduce it as folding does (a difference may be negative).
		void writeReduceToByte(BytecodeGenerator& generator, bool mayBeNegative)
		{
			if (mayBeNegative)
			{
				generator.WritePushIntConst(256);
				generator.WriteAddInt();
			}
			generator.WritePushIntConst(256);
			generator.WriteModInt();
		}

		// The natives of the Float comparisons: both operands popped, the IEEE answer pushed.
		template <PrimitiveOperation Operation>
		void compareFloatNative(const ExecutionState& state) noexcept
		{
			Stack& stack = *state.pStack;
			const float b = stack.Pop<float>();
			const float a = stack.Pop<float>();
			bool result = false;
			if constexpr (Operation == PrimitiveOperation::LessEqual)
				result = a <= b;
			else if constexpr (Operation == PrimitiveOperation::Less)
				result = a < b;
			else if constexpr (Operation == PrimitiveOperation::GreaterEqual)
				result = a >= b;
			else
				result = a > b;
			stack.Push(result);
		}

		template <PrimitiveOperation Operation>
		sys::StringView registerCompareFloatNative(const char* name)
		{
			const sys::StringView symbol = SymbolRegistry::RegisterNativeCall(name, &compareFloatNative<Operation>);
			SymbolRegistry::SetNativeCallStackEffect(symbol, 8, 4);
			return symbol;
		}

		// Operands, then the operation's instruction (or, for a Float comparison, its native).
		template <class T, PrimitiveOperation Operation>
		struct PrimitiveValueAction
		{
			sys::StringView compareNative;

			void operator()(BaseCompilationCallContext& context) const
			{
				context.AccessAttributes();
				const TemplateBytecodeGenerator<T> typed(context.Generator());
				constexpr bool isByte = std::is_same_v<T, std::uint8_t>;
				switch (Operation)
				{
				case PrimitiveOperation::Add:
					typed.WriteAdd();
					break;
				case PrimitiveOperation::Sub:
					typed.WriteSub();
					break;
				case PrimitiveOperation::Mul:
					typed.WriteMul();
					break;
				case PrimitiveOperation::Div:
					typed.WriteDiv();
					return;
				case PrimitiveOperation::Mod:
					typed.WriteMod();
					return;
				default:
					if (!compareNative.IsEmpty())
						context.Generator().WriteCallNative(compareNative);
					else if (Operation == PrimitiveOperation::LessEqual)
						typed.WriteLessEquals();
					else if (Operation == PrimitiveOperation::Less)
						typed.WriteLess();
					else if (Operation == PrimitiveOperation::GreaterEqual)
						typed.WriteGreaterEquals();
					else
						typed.WriteGreater();
					return;
				}
				if (isByte)
					writeReduceToByte(context.Generator(), Operation == PrimitiveOperation::Sub);
			}
		};

		enum class PrimitiveAssignOperation : std::uint8_t
		{
			Increment,
			Decrement,
			AddAssign,
			SubAssign,
			MulAssign,
			DivAssign,
		};

		// Read-modify-write through the reference of attribute 0; the narrow
		// copy back keeps a Byte to 8 bits.
		template <class T, PrimitiveAssignOperation Operation>
		struct PrimitiveAssignAction
		{
			void operator()(CompilationCallContext& context) const
			{
				const TemplateBytecodeGenerator<T> typed(context.Generator());
				context.AccessAttribute(0);
				if constexpr (std::is_same_v<T, std::int32_t> && Operation == PrimitiveAssignOperation::Increment)
					typed.WriteIncrement();
				else if constexpr (std::is_same_v<T, std::int32_t> && Operation == PrimitiveAssignOperation::Decrement)
					typed.WriteDecrement();
				else
				{
					typed.WriteRead(true);
					if constexpr (Operation == PrimitiveAssignOperation::Increment || Operation == PrimitiveAssignOperation::Decrement)
						typed.WritePushConst(T(1));
					else
						context.AccessAttribute(1);
					if constexpr (Operation == PrimitiveAssignOperation::Increment || Operation == PrimitiveAssignOperation::AddAssign)
						typed.WriteAdd();
					else if constexpr (Operation == PrimitiveAssignOperation::Decrement || Operation == PrimitiveAssignOperation::SubAssign)
						typed.WriteSub();
					else if constexpr (Operation == PrimitiveAssignOperation::MulAssign)
						typed.WriteMul();
					else
						typed.WriteDiv();
					typed.WriteCopy();
				}
			}
		};

		template <class T, PrimitiveOperation Operation, class Fold>
		void registerPrimitiveValue(const char16_t* word, sys::WStringView typeName, sys::WStringView filter, Fold fold,
			sys::StringView compareNative = {})
		{
			using Signature = std::conditional_t<(Operation >= PrimitiveOperation::LessEqual), bool(T, T), T(T, T)>;
			impl::registerIntrinsicBind<Signature>(PrimitiveValueAction<T, Operation>{compareNative},
				impl::MakeConstexprFunctorHelper<T, T>::template MakeFunctor<std::conditional_t<(Operation >= PrimitiveOperation::LessEqual), bool, T>>(fold),
				filter, sys::format(u"{}{}", word, typeName));
		}

		template <class T, PrimitiveAssignOperation Operation>
		void registerPrimitiveAssign(const char16_t* word, sys::WStringView typeName, sys::WStringView filter)
		{
			using Signature = std::conditional_t<(Operation <= PrimitiveAssignOperation::Decrement), void(T&), void(T&, T)>;
			impl::registerIntrinsicBind<Signature>(PrimitiveAssignAction<T, Operation>{}, filter, sys::format(u"{}{}", word, typeName));
		}
	}

	template <class T>
	void PrimitiveIntrinsics<T>::Register(sys::WStringView typeName, sys::WStringView filter)
	{
		using Rules = PrimitiveRules<T>;
		using Operation = PrimitiveOperation;
		sys::StringView lessEqual, less, greaterEqual, greater;
		if constexpr (std::is_same_v<T, float>)
		{
			lessEqual = registerCompareFloatNative<Operation::LessEqual>("LessEqualFloat");
			less = registerCompareFloatNative<Operation::Less>("LessFloat");
			greaterEqual = registerCompareFloatNative<Operation::GreaterEqual>("GreaterEqualFloat");
			greater = registerCompareFloatNative<Operation::Greater>("GreaterFloat");
		}

		registerPrimitiveValue<T, Operation::Add>(u"Add", typeName, filter, &Rules::Add);
		registerPrimitiveValue<T, Operation::Sub>(u"Sub", typeName, filter, &Rules::Sub);
		registerPrimitiveValue<T, Operation::Mul>(u"Mul", typeName, filter, &Rules::Mul);
		registerPrimitiveValue<T, Operation::Div>(u"Div", typeName, filter, &Rules::Div);
		registerPrimitiveValue<T, Operation::Mod>(u"Mod", typeName, filter, &Rules::Mod);
		// IEEE comparisons: false whenever an operand is NaN; Byte compares unsigned.
		registerPrimitiveValue<T, Operation::LessEqual>(u"LessEqual", typeName, filter, [](T a, T b) { return a <= b; }, lessEqual);
		registerPrimitiveValue<T, Operation::Less>(u"Less", typeName, filter, [](T a, T b) { return a < b; }, less);
		registerPrimitiveValue<T, Operation::GreaterEqual>(u"GreaterEqual", typeName, filter, [](T a, T b) { return a >= b; }, greaterEqual);
		registerPrimitiveValue<T, Operation::Greater>(u"Greater", typeName, filter, [](T a, T b) { return a > b; }, greater);

		registerPrimitiveAssign<T, PrimitiveAssignOperation::Increment>(u"Increment", typeName, filter);
		registerPrimitiveAssign<T, PrimitiveAssignOperation::Decrement>(u"Decrement", typeName, filter);
		registerPrimitiveAssign<T, PrimitiveAssignOperation::AddAssign>(u"AddAssign", typeName, filter);
		registerPrimitiveAssign<T, PrimitiveAssignOperation::SubAssign>(u"SubAssign", typeName, filter);
		registerPrimitiveAssign<T, PrimitiveAssignOperation::MulAssign>(u"MulAssign", typeName, filter);
		registerPrimitiveAssign<T, PrimitiveAssignOperation::DivAssign>(u"DivAssign", typeName, filter);

		PrimitiveMath<T>::Register(typeName, filter);
	}

	template struct PrimitiveIntrinsics<std::uint8_t>;
	template struct PrimitiveIntrinsics<std::int32_t>;
	template struct PrimitiveIntrinsics<float>;

	namespace
	{
		// The Int converted to Float, then the Float operation.
		template <bool Divide>
		struct MixedIntFloatAction
		{
			void operator()(BaseCompilationCallContext& context) const
			{
				context.AccessAttribute(0);
				TemplateBytecodeGenerator<std::int32_t>(context.Generator()).WriteToFloat();
				context.AccessAttribute(1);
				const TemplateBytecodeGenerator<float> typed(context.Generator());
				Divide ? typed.WriteDiv() : typed.WriteMul();
			}
		};

		float divideIntByFloat(std::int32_t a, float b)
		{
			if (b == 0.0f)
				throw VLException("Division by zero in DivIntFloat.");
			return static_cast<float>(a) / b;
		}
	}

	void registerPrimitiveIntrinsics()
	{
		PrimitiveIntrinsics<std::int32_t>::Register(u"Int", PRIMITIVE_BUILTIN);
		PrimitiveIntrinsics<float>::Register(u"Float", PRIMITIVE_BUILTIN);
		PrimitiveIntrinsics<std::uint8_t>::Register(u"Byte", PRIMITIVE_BUILTIN);
		using Mixed = impl::MakeConstexprFunctorHelper<std::int32_t, float>;
		impl::registerIntrinsicBind<float(std::int32_t, float)>(MixedIntFloatAction<false>{},
			Mixed::MakeFunctor<float>([](std::int32_t a, float b) { return static_cast<float>(a) * b; }), PRIMITIVE_BUILTIN, u"MulIntFloat");
		impl::registerIntrinsicBind<float(std::int32_t, float)>(MixedIntFloatAction<true>{}, Mixed::MakeFunctor<float>(&divideIntByFloat),
			PRIMITIVE_BUILTIN, u"DivIntFloat");
	}
}
