#include "engine/Core/Enum.h"
#include "engine/Core/String.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeTexts.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vl::event
{
	namespace
	{
		constexpr const char16_t* STRING_BUILTIN = u"Builtin";
		// Up to this many characters a string needs no reservation (its inline buffer).
		constexpr std::size_t CONCAT_INLINE_LENGTH = 7;

		// "ConcatStrings": the count travels in the result word's own byte.
		struct ConcatStringsCall
		{
			impl::TextResultLocal local;

			void operator()(const ExecutionState& state) const
			{
				const std::uint8_t count = local.extra;
				// The last input was pushed last, so it comes off first.
				std::array<const core::String*, 256> inputs;
				std::size_t total = 0;
				for (std::uint8_t taken = 0; taken < count; ++taken)
				{
					inputs[count - 1 - taken] = state.pStack->Pop<const core::String*>();
					total += inputs[count - 1 - taken]->Size();
				}
				core::String* result = std::construct_at(reinterpret_cast<core::String*>(state.pFrame - local.offset));
				if (total > CONCAT_INLINE_LENGTH)
					result->Reserve(total);
				for (std::uint8_t index = 0; index < count; ++index)
					result->Append(inputs[index]->ToView());
			}
			void Fixup(LocationFixups fixups) noexcept { local.Fixup(fixups); }
		};

		struct ConcatStrings2Call
		{
			impl::TextResultLocal local;

			void operator()(const ExecutionState& state) const
			{
				const core::String* second = state.pStack->Pop<const core::String*>();
				const core::String* first = state.pStack->Pop<const core::String*>();
				core::String* result = std::construct_at(reinterpret_cast<core::String*>(state.pFrame - local.offset));
				const std::size_t total = std::size_t(first->Size()) + second->Size();
				if (total > CONCAT_INLINE_LENGTH)
					result->Reserve(total);
				result->Append(first->ToView());
				result->Append(second->ToView());
			}
			void Fixup(LocationFixups fixups) noexcept { local.Fixup(fixups); }
		};

		FunctorCDataIdentity<LocalLocation, std::uint8_t> s_concatStrings;
		FunctorCDataIdentity<LocalLocation> s_concatStrings2;

		// The result's local; without one of its own the result is built in a
		// slot local whose address is left where the value is read.
		template <class Write>
		void writeIntoReturnLocal(IntrinsicConstContext& context, Write write)
		{
			LocalLocation local = context.QueryReturnLocalLocation(0);
			const bool onStack = !local;
			if (onStack)
				local = context.MakeLocalVariableReturnTarget(0, true);
			write(local);
			context.callBase.MarkLocalInitialized(local);
			if (onStack)
				context.callBase.Generator().WriteLoadAsRef(TargetLocation(local));
		}

		template <bool Display>
		void compileToString(IntrinsicConstContext& context)
		{
			context.callBase.AccessAttribute(0);
			const BytecodeTypeGenerator wildcard = context.callBase.WildcardGenerator();
			writeIntoReturnLocal(context, [&](const LocalLocation& local)
				{ Display ? wildcard.WriteToDisplayString(local) : wildcard.WriteToString(local); });
		}

		// The text the type helpers' code builds at run time, which a folded
		// node must give too: the value's text, except that an enum's plain
		// text is its number and a string's display text stands between
		// double quotes.
		std::u16string foldedText(const core::ConstVariableView& value, bool display)
		{
			if (!value.IsArray() && value.GetType() == core::VariableType::Enum && !display)
				return impl::intText(value.ToEnum().ToInt());
			if (!value.IsArray() && value.GetType() == core::VariableType::String && display)
			{
				const sys::WStringView inner = static_cast<const core::String*>(value.GetDataPointer())->ToView();
				std::u16string quoted;
				quoted.reserve(inner.size() + 2);
				quoted += u'"';
				quoted.append(inner.data(), inner.size());
				quoted += u'"';
				return quoted;
			}
			return display ? value.ToDisplayString() : value.ToString();
		}

		template <bool Display>
		struct ToStringFold
		{
			void operator()(ConstexprEvaluationContext& context) const
			{
				const std::optional<core::ConstVariableView> value = context.QueryAttributeValue(0, true);
				if (!value)
					return;
				context.ReturnVariable(core::Variable::FromValue(core::String(foldedText(*value, Display))));
			}
		};

		void compileConcatStrings(IntrinsicConstContext& context)
		{
			const std::uint8_t count = context.base.GetNumAttributes();
			context.callBase.AccessAttributes();
			writeIntoReturnLocal(context, [&](const LocalLocation& local)
				{
					BytecodeGenerator& generator = context.callBase.Generator();
					if (count == 2)
						generator.WriteCallFunctor(s_concatStrings2.Create(local), s_concatStrings2.GetName());
					else
						generator.WriteCallFunctor(s_concatStrings.Create(local, count), s_concatStrings.GetName());
				});
		}

		struct ConcatStringsFold
		{
			void operator()(ConstexprEvaluationContext& context) const
			{
				const auto values = context.QueryAllAttributeValues();
				if (!values)
					return;
				std::size_t total = 0;
				for (const core::ConstVariableView& value : *values)
					total += static_cast<const core::String*>(value.GetDataPointer())->Size();
				core::String result;
				if (total > CONCAT_INLINE_LENGTH)
					result.Reserve(total);
				for (const core::ConstVariableView& value : *values)
					result.Append(static_cast<const core::String*>(value.GetDataPointer())->ToView());
				context.ReturnVariable(core::Variable::FromValue(std::move(result)));
			}
		};
	}

	namespace impl
	{
		void registerStringIntrinsics()
		{
			using View = core::ConstVariableView;
			auto toString = registerIntrinsicBind<std::u16string(View)>(&compileToString<false>, ToStringFold<false>{}, STRING_BUILTIN,
				u"string ToString(value)");
			toString->MarkAsExplicitPromotion();
			Registry::SetAsConversion(*toString, core::TypeId(), core::TypeId(core::VariableType::String));
			registerIntrinsicBind<std::u16string(View)>(&compileToString<true>, ToStringFold<true>{}, STRING_BUILTIN, u"string ToDisplayString(value)")
				->MarkAsExplicitPromotion();

			// Each string input is one 8-byte address on the script stack.
			s_concatStrings = registerFunctor<LocalLocation, std::uint8_t>("ConcatStrings",
				[](const LocalLocation& local, const std::uint8_t& count) { return ConcatStringsCall{TextResultLocal::From(local, count)}; },
				FunctorStackEffect{0, 0});
			s_concatStrings2 = registerFunctor<LocalLocation>("ConcatStrings2",
				[](const LocalLocation& local) { return ConcatStrings2Call{TextResultLocal::From(local, 0)}; }, FunctorStackEffect{16, 0});
			registerIntrinsicBind<std::u16string(RepeatAttributePlusOne<sys::WStringView>)>(&compileConcatStrings, ConcatStringsFold{}, STRING_BUILTIN,
				u"result ConcatStrings")
				->MarkAsExplicitPromotion();
		}
	}
}
