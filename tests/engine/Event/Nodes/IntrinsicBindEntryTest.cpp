// Intrinsic bind entries: the pins a declaration text and a signature give,
// the marks of construction, folding through a functor made from a plain
// function, the command form skipped for constant evaluation, and the return
// storage answers.

#include "tests/engine/Event/Nodes/PrimitiveNodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		std::string bindTypeText(core::TypeId type)
		{
			switch (type.GetType())
			{
			case core::VariableType::Bool:
				return "Bool";
			case core::VariableType::Byte:
				return "Byte";
			case core::VariableType::Int:
				return "Int";
			case core::VariableType::Float:
				return "Float";
			case core::VariableType::String:
				return "String";
			case core::VariableType::Empty:
				return "Wildcard";
			default:
				return "Other";
			}
		}

		// name | inputs | outputs | attributes name:Type (& reference, ! not null, =default) | returns name:Type | marks
		std::string describeBindEntry(const RegistryEntry& entry)
		{
			const Declaration& declaration = entry.GetDeclaration();
			std::string text = sys::toUtf8(declaration.GetName()) + " |";
			for (const InputDeclaration& input : declaration.GetInput())
				text += " <" + sys::toUtf8(input.GetName()) + ">";
			text += " |";
			for (const OutputDeclaration& output : declaration.GetOutput())
				text += " [" + sys::toUtf8(output.GetName()) + (output.Repeat() ? "*" : "") + "]";
			text += " |";
			for (const AttributeDeclaration& attribute : declaration.GetAttributes())
			{
				text += " " + sys::toUtf8(attribute.GetName()) + ":" + bindTypeText(attribute.GetTypeId());
				if (attribute.IsReference())
					text += "&";
				if (!attribute.CanBeNull())
					text += "!";
				const core::ConstVariableView fallback = attribute.GetDefault();
				if (attribute.GetType() == core::VariableType::Int && fallback.GetDataPointer() && *static_cast<const std::int32_t*>(fallback.GetDataPointer()))
					text += "=" + std::to_string(*static_cast<const std::int32_t*>(fallback.GetDataPointer()));
			}
			text += " |";
			for (const ReturnDeclaration& returned : declaration.GetReturn())
				text += " " + sys::toUtf8(returned.GetName()) + ":" + bindTypeText(returned.GetTypeId());
			text += " |";
			if (entry.GetTargetType() == TargetType::Const)
				text += " pure";
			if (entry.CanBeConstexpr())
				text += " constexpr";
			if (entry.AlwaysPromote())
				text += " promote";
			if (entry.GetNumMinRepeatSlots() != 0)
				text += " repeat";
			return text;
		}

		struct BindEntryRow
		{
			std::function<sys::SharedPtr<RegistryEntry>()> make;
			std::string pins;
		};

		struct EmptyBindAction
		{
			void operator()(BaseCompilationCallContext&) const {}
			void operator()(CompilationCallContext&) const {}
		};

		template <class Signature>
		sys::SharedPtr<RegistryEntry> makeBindRow(const char16_t* text, bool folds)
		{
			if (folds)
				return impl::makeIntrinsicBindEntry<Signature>(EmptyBindAction{}, [](ConstexprEvaluationContext&) {}, text);
			return impl::makeIntrinsicBindEntry<Signature>(EmptyBindAction{}, NoConstexprFunctor{}, text);
		}
	}

	TEST(IntrinsicBindEntryTest, DeclarationTextAndSignatureGiveThePins)
	{
		vl::test::LogCapture log;
		const BindEntryRow rows[] = {
			{[] { return makeBindRow<int(int, int, int)>(sys::format(u"wrapped Wrap{}(val, lower, upper)", u"Int").c_str(), true); },
				"WrapInt | | | val:Int lower:Int upper:Int | wrapped:Int | pure constexpr"},
			{[] { return makeBindRow<std::uint8_t(std::uint8_t, std::uint8_t)>(u"Name", true); }, "Name | | | :Byte :Byte | :Byte | pure constexpr"},
			{[] { return makeBindRow<void(int&)>(u"Bump(value)", false); }, "Bump | <> | [] | value:Int& | |"},
			{[] { return makeBindRow<int(int, int)>(u"Two(a, b, c)", true); }, "Two | | | a:Int b:Int | :Int | pure constexpr"},
			{[] { return makeBindRow<int(int, int)>(u"first,second Pair(a, b)", true); }, "Pair | | | a:Int b:Int | first:Int | pure constexpr"},
			{[] { return makeBindRow<int(int, int)>(u"Defaults(step=1, target*)", true); }, "Defaults | | | step:Int=1 target:Int! | :Int | pure constexpr"},
			{[] { return makeBindRow<OutputSlot(bool)>(u"[True,False] Branch<,Break>(condition)", false); },
				"Branch | <> <Break> | [True] [False] | condition:Bool | |"},
			{[] { return makeBindRow<void(sys::WStringView)>(u"[Each*] Say(text)", false); }, "Say | <> | [Each*] | text:String | |"},
			{[] { return makeBindRow<std::u16string(core::ConstVariableView)>(u"text ToText(value)", true); },
				"ToText | | | value:Wildcard | text:String | pure constexpr promote"},
			{[] { return makeBindRow<bool(RepeatAttributePlusOne<bool>)>(u"All(values)", true); }, "All | | | values:Bool | :Bool | pure constexpr repeat"},
			{[] { return makeBindRow<ForceNonConst<core::VariableView>(core::ConstVariableView)>(u"value Local(initial)", false); },
				"Local | <> | [] | initial:Wildcard | value:Wildcard |"},
		};
		for (const BindEntryRow& row : rows)
		{
			const sys::SharedPtr<RegistryEntry> entry = row.make();
			EXPECT_EQ(describeBindEntry(*entry), row.pins);
			EXPECT_EQ(entry->GetIntrinsicType(), IntrinsicType::Intrinsic);
		}
		EXPECT_EQ(log.Messages("EVENT"), (std::vector<std::string>{
											  "Warning: Too many arguments specified while parsing bind command declaration 'Two(a, b, c)'. Expected: 2, got 3."}));
	}

	TEST(IntrinsicBindEntryTest, AFunctorFromAPlainFunctionFoldsConstantInputsAndReportsItsExceptions)
	{
		struct Row
		{
			const char* what;
			std::vector<core::Variable> inputs;
			std::vector<std::string> messages;
			bool folded;
		};
		const Row rows[] = {
			{"both constant", {intValue(40), intValue(2)}, {}, true},
			{"second not constant", {intValue(40), core::Variable()}, {}, false},
			{"the function throws", {intValue(-1), intValue(2)}, {"16 Constexpr-evaluation error: Error try to evaluate constexpr: negative input"}, false},
		};
		const auto entry = impl::makeIntrinsicBindEntry<int(int, int)>(EmptyBindAction{},
			impl::MakeConstexprFunctorHelper<int, int>::MakeFunctor<int>(+[](int a, int b)
				{
					if (a < 0)
						throw std::out_of_range("negative input");
					return a + b;
				}),
			u"Sum(a, b)");
		Registry::Register(GLOBAL_SCOPE, sys::SharedPtr<RegistryEntry>(entry), u"Test");
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.what);
			PrimitiveNodeUnit unit(u"Sum", row.inputs);
			const std::optional<core::Variable> folded = unit.Fold();
			EXPECT_EQ(folded.has_value(), row.folded);
			if (folded)
			{
				EXPECT_EQ(*folded, intValue(42));
			}
			std::vector<std::string> messages = unit.Messages();
			for (std::string& message : messages)
				message = message.substr(0, message.find(" (at"));
			EXPECT_EQ(messages, row.messages);
		}
		Registry::UnregisterEntry(*entry);
	}

	TEST(IntrinsicBindEntryTest, ACommandSkippedForConstantEvaluationWritesNothingAndGoesOn)
	{
		for (const bool skipped : {false, true})
		{
			SCOPED_TRACE(skipped ? "skipped" : "compiled");
			PrimitiveNodeUnit unit(u"IncrementInt", {core::Variable()});
			if (skipped)
				unit.unit.unitRecord.constants.mEvaluatedReturns[unit.node->GetID()].evaluated = 1;
			const std::vector<std::string> code = unit.Compile();
			ASSERT_FALSE(code.empty());
			EXPECT_EQ(code.back(), "PushIntConst 100");
			EXPECT_EQ(code.size() == 1, skipped);
		}
	}

	TEST(IntrinsicBindEntryTest, ReturnStorageAnswersPerReturnAndZeroPastThem)
	{
		const auto pair = impl::makeIntrinsicBindEntry<std::pair<bool, int>(int)>(EmptyBindAction{}, NoConstexprFunctor{}, u"flag,count Split(value)");
		const auto text = impl::makeIntrinsicBindEntry<std::u16string(int)>(EmptyBindAction{}, NoConstexprFunctor{}, u"Text(value)");
		PrimitiveNodeUnit unit(u"AddInt", {intValue(1), intValue(2)});
		for (const std::uint8_t slot : {0, 1, 2})
			EXPECT_EQ(pair->GetReturnStorageType(*unit.node, slot), AttributeStorageType::Default) << int(slot);
		EXPECT_EQ(text->GetReturnStorageType(*unit.node, 0), AttributeStorageType::Value);
		EXPECT_EQ(text->GetReturnStorageType(*unit.node, 1), AttributeStorageType::Default);
	}
}
