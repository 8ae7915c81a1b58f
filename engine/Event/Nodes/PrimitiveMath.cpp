#include "engine/Event/Nodes/PrimitiveMath.h"

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Math/GridFunctions.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace vl::event
{
	namespace
	{
		[[noreturn]] void throwMathDivisionByZero(const char* node) { throw VLException(sys::format("Division by zero in {}.", node)); }

		// Int rules; 64-bit intermediates keep every step free of signed overflow.
		struct IntMathRules
		{
			static std::int32_t Sign(std::int32_t val) noexcept { return (val > 0) - (val < 0); }
			// The negation wraps: -2147483648 stays as it is.
			static std::int32_t Abs(std::int32_t val) noexcept { return val < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(val)) : val; }
			static std::int32_t Wrap(std::int32_t val, std::int32_t lower, std::int32_t upper)
			{
				if (std::int64_t(upper) - lower + 1 == 0)
					throwMathDivisionByZero("Wrap");
				return math::wrap(val, lower, upper);
			}
			static std::int32_t PingPong(std::int32_t val, std::int32_t start, std::int32_t stop)
			{
				const std::int64_t length = std::int64_t(stop) - start;
				if (length == 0)
					throwMathDivisionByZero("PingPong");
				const std::int64_t folded = (std::int64_t(val) + length) % (2 * length) - length;
				return static_cast<std::int32_t>(start + (folded < 0 ? -folded : folded));
			}
			static std::int32_t RoundToGrid(std::int32_t val, std::int32_t grid)
			{
				if (grid == 0)
					throwMathDivisionByZero("RoundToGrid");
				return math::roundToGrid(val, grid);
			}
			static std::int32_t FloorToGrid(std::int32_t val, std::int32_t grid)
			{
				if (grid == 0)
					throwMathDivisionByZero("FloorToGrid");
				return math::floorToGrid(val, grid);
			}
			static std::int32_t CeilToGrid(std::int32_t val, std::int32_t grid)
			{
				if (grid == 0)
					throwMathDivisionByZero("CeilToGrid");
				const std::int64_t top = std::int64_t(val) + grid - 1;
				return static_cast<std::int32_t>(top - top % grid);
			}
			static std::int32_t CeilToGridFolded(std::int32_t val, std::int32_t grid) { return CeilToGrid(val, grid); }
		};

		// Byte rules: the Int computation on the zero-extended values, reduced to 8 bits.
		struct ByteMathRules
		{
			static std::uint8_t Low(std::int32_t value) noexcept { return static_cast<std::uint8_t>(value & 0xFF); }
			static std::uint8_t Wrap(std::uint8_t val, std::uint8_t lower, std::uint8_t upper) { return Low(IntMathRules::Wrap(val, lower, upper)); }
			static std::uint8_t PingPong(std::uint8_t val, std::uint8_t start, std::uint8_t stop) { return Low(IntMathRules::PingPong(val, start, stop)); }
			static std::uint8_t RoundToGrid(std::uint8_t val, std::uint8_t grid) { return Low(IntMathRules::RoundToGrid(val, grid)); }
			static std::uint8_t FloorToGrid(std::uint8_t val, std::uint8_t grid) { return Low(IntMathRules::FloorToGrid(val, grid)); }
			static std::uint8_t CeilToGrid(std::uint8_t val, std::uint8_t grid)
			{
				if (grid == 0)
					throwMathDivisionByZero("CeilToGrid");
				return Low(grid * ((val + grid - 1) / grid));
			}
			static std::uint8_t CeilToGridFolded(std::uint8_t val, std::uint8_t grid) { return CeilToGrid(val, grid); }
		};

		struct FloatMathRules
		{
			// NaN and -0 give +0.
			static float Sign(float val) noexcept { return val > 0.0f ? 1.0f : val < 0.0f ? -1.0f : 0.0f; }
			static float Abs(float val) noexcept { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(val) & 0x7FFFFFFFu); }
			static float Wrap(float val, float lower, float upper) noexcept { return math::wrap(val, lower, upper); }
			static float PingPong(float val, float start, float stop) noexcept
			{
				const float length = stop - start;
				return start + std::fabs(std::fmod(val + length, 2.0f * length) - length);
			}
			static float RoundToGrid(float val, float grid) noexcept { return math::roundToGrid(val, grid); }
			static float FloorToGrid(float val, float grid) noexcept { return math::floorToGrid(val, grid); }
			static float CeilToGrid(float val, float grid) noexcept { return std::ceil(val / grid) * grid; }
			// Folding refuses a zero grid (also -0; NaN is no zero); at run time IEEE rules give the result.
			static float CeilToGridFolded(float val, float grid)
			{
				if (grid == 0.0f)
					throwMathDivisionByZero("CeilToGrid");
				return CeilToGrid(val, grid);
			}
		};

		template <class T>
		using MathRules = std::conditional_t<std::is_same_v<T, std::uint8_t>, ByteMathRules,
			std::conditional_t<std::is_same_v<T, std::int32_t>, IntMathRules, FloatMathRules>>;

		// Max is tested before min, so with min above max every value above max gives max.
		template <class T>
		T clampMathValue(T val, T min, T max) noexcept
		{
			return max < val ? max : val < min ? min : val;
		}
		template <class T>
		T minMathValue(T val1, T val2) noexcept
		{
			return val2 < val1 ? val2 : val1;
		}
		template <class T>
		T maxMathValue(T val1, T val2) noexcept
		{
			return val1 < val2 ? val2 : val1;
		}

		// A Byte input uses only the low 8 bits of its slot.
		template <class T>
		T popMathValue(Stack& stack) noexcept
		{
			if constexpr (std::is_same_v<T, std::uint8_t>)
				return static_cast<std::uint8_t>(stack.Pop<std::uint32_t>() & 0xFF);
			else
				return stack.Pop<T>();
		}

		// The natives pop their inputs, the last on top, and push the result in their place.
		template <class T, auto F>
		void mathNative1(const ExecutionState& state) noexcept(noexcept(F(T{})))
		{
			Stack& stack = *state.pStack;
			const T val = popMathValue<T>(stack);
			stack.Push(F(val));
		}
		template <class T, auto F>
		void mathNative2(const ExecutionState& state) noexcept(noexcept(F(T{}, T{})))
		{
			Stack& stack = *state.pStack;
			const T second = popMathValue<T>(stack);
			const T first = popMathValue<T>(stack);
			stack.Push(F(first, second));
		}
		template <class T, auto F>
		void mathNative3(const ExecutionState& state) noexcept(noexcept(F(T{}, T{}, T{})))
		{
			Stack& stack = *state.pStack;
			const T third = popMathValue<T>(stack);
			const T second = popMathValue<T>(stack);
			const T first = popMathValue<T>(stack);
			stack.Push(F(first, second, third));
		}

		// Pushes the inputs and calls the node's native.
		struct MathNodeAction
		{
			sys::StringView symbol;

			void operator()(BaseCompilationCallContext& context) const
			{
				context.AccessAttributes();
				context.Generator().WriteCallNative(symbol);
			}
		};

		template <class Signature, class Native, class Fold>
		void registerMathNode(const char* symbolPattern, const char16_t* declarationPattern, Native native, std::uint32_t inputs, Fold fold,
			sys::WStringView typeName, sys::WStringView filter)
		{
			const sys::StringView symbol = SymbolRegistry::RegisterNativeCall(sys::format(symbolPattern, sys::narrowString(typeName)), native);
			SymbolRegistry::SetNativeCallStackEffect(symbol, inputs * 4, 4);
			impl::registerIntrinsicBind<Signature>(MathNodeAction{symbol}, fold, filter, sys::format(sys::WStringView(declarationPattern), typeName));
		}
	}

	template <class T>
	void PrimitiveMath<T>::Register(sys::WStringView typeName, sys::WStringView filter)
	{
		using Rules = MathRules<T>;
		using Unary = impl::MakeConstexprFunctorHelper<T>;
		using Binary = impl::MakeConstexprFunctorHelper<T, T>;
		using Ternary = impl::MakeConstexprFunctorHelper<T, T, T>;
		if constexpr (!std::is_same_v<T, std::uint8_t>)
		{
			// Sign is the one native of the set in the throwing form.
			registerMathNode<T(T)>("Sign{}", u"sign Sign{}", static_cast<NativeCallFunction>(&mathNative1<T, &Rules::Sign>), 1,
				Unary::template MakeFunctor<T>([](T val) { return Rules::Sign(val); }), typeName, filter);
			registerMathNode<T(T)>("Abs{}", u"abs Abs{}", &mathNative1<T, &Rules::Abs>, 1,
				Unary::template MakeFunctor<T>([](T val) { return Rules::Abs(val); }), typeName, filter);
		}
		registerMathNode<T(T, T, T)>("Wrap{}", u"wrapped Wrap{}(val, lower, upper)", &mathNative3<T, &Rules::Wrap>, 3,
			Ternary::template MakeFunctor<T>(&Rules::Wrap), typeName, filter);
		registerMathNode<T(T, T, T)>("Clamp{}", u"clamped Clamp{}(val, min, max)", &mathNative3<T, &clampMathValue<T>>, 3,
			Ternary::template MakeFunctor<T>(&clampMathValue<T>), typeName, filter);
		registerMathNode<T(T, T, T)>("PingPong{}", u"value PingPong{}(val, start, stop)", &mathNative3<T, &Rules::PingPong>, 3,
			Ternary::template MakeFunctor<T>(&Rules::PingPong), typeName, filter);
		registerMathNode<T(T, T)>("Min{}", u"Min{}(val1, val2)", &mathNative2<T, &minMathValue<T>>, 2,
			Binary::template MakeFunctor<T>([](T val1, T val2) { return minMathValue(val1, val2); }), typeName, filter);
		registerMathNode<T(T, T)>("Max{}", u"Max{}(val1, val2)", &mathNative2<T, &maxMathValue<T>>, 2,
			Binary::template MakeFunctor<T>([](T val1, T val2) { return maxMathValue(val1, val2); }), typeName, filter);
		registerMathNode<T(T, T)>("Round{}ToGrid", u"rounded Round{}ToGrid(val, grid)", &mathNative2<T, &Rules::RoundToGrid>, 2,
			Binary::template MakeFunctor<T>(&Rules::RoundToGrid), typeName, filter);
		registerMathNode<T(T, T)>("Floor{}ToGrid", u"floored Floor{}ToGrid(val, grid)", &mathNative2<T, &Rules::FloorToGrid>, 2,
			Binary::template MakeFunctor<T>(&Rules::FloorToGrid), typeName, filter);
		registerMathNode<T(T, T)>("Ceil{}ToGrid", u"ceiled Ceil{}ToGrid(val, grid)", &mathNative2<T, &Rules::CeilToGrid>, 2,
			Binary::template MakeFunctor<T>([](T val, T grid) { return Rules::CeilToGridFolded(val, grid); }), typeName, filter);
	}

	template struct PrimitiveMath<std::uint8_t>;
	template struct PrimitiveMath<std::int32_t>;
	template struct PrimitiveMath<float>;
}
