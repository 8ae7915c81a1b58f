// A node's attributes seen before compilation: declared defaults, stored
// values, the types that flow in through connections (passed on by sources
// whose wildcard is still open), the self object as a type narrowed to the
// unit's owner, and a hook that answers before the node.

#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Model/EventModelTestSupport.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Model/UnitContext.h"

#include <gtest/gtest.h>

#include <variant>

namespace vl::event::test
{
	namespace
	{
		struct EvaluationOwnerThing
		{
		};

		std::uint8_t evaluationThingType()
		{
			static const std::uint8_t s_type = []
			{
				core::ObjectRegistry::RegisterType<EvaluationOwnerThing>(u"EvaluationOwnerThing", false,
					core::ObjectHelper<EvaluationOwnerThing>::SelfPointer(new EvaluationOwnerThing()));
				return core::ObjectHelper<EvaluationOwnerThing>::GetStaticType();
			}();
			return s_type;
		}

		class EvaluationPinEntry final : public RegistryEntry
		{
		public:
			explicit EvaluationPinEntry(Declaration declaration) : RegistryEntry(TargetType::Const, std::move(declaration), NO_WATCHED_SLOT, false) {}

			bool CanAdd(const UnitContext&) const override { return true; }
			void CheckIsValidAt(ValidityContext&) const override {}

		private:
			Declaration GenerateDeclaration() const override { return GetDeclaration(); }
			void OnCompile(CompilationContext&) const override {}
		};

		sys::SharedPtr<RegistryEntry> evaluationEntry(Declaration::Attributes in, Declaration::Returns out)
		{
			return sys::SharedPtr<RegistryEntry>(new EvaluationPinEntry(Declaration::CreateConst(u"Pins", std::move(in), std::move(out))));
		}

		core::TypeId answeredType(const EvaluationContext::AttributeAnswer& answer)
		{
			const core::TypeId* type = std::get_if<core::TypeId>(&answer);
			return type ? *type : core::TypeId();
		}

		std::int32_t answeredInt(const EvaluationContext::AttributeAnswer& answer)
		{
			const core::ConstVariableView* value = std::get_if<core::ConstVariableView>(&answer);
			return value && value->GetData() ? *static_cast<const std::int32_t*>(value->GetData()) : -1;
		}

		class EvaluationContextTest : public ClassWorld
		{
		protected:
			Command& Add(const sys::SharedPtr<RegistryEntry>& entry, std::uint32_t uid)
			{
				sys::Pointer<Command> command = makeCommand(*entry);
				command->SetUID(uid);
				return m_pClass->GetMainExecutionUnit().AddNode(std::move(command));
			}
			EvaluationContext Context(const Command& command) const { return UnitContext(*m_pClass, false).MakeEvaluationContext(command, engineContext()); }

			void SetUp() override
			{
				m_pClass = &MakeClass(u"EvaluationGraph", nullptr, u"Game", u"Scripts", core::SpecificType(evaluationThingType(), 5));
			}

			Instance* m_pClass = nullptr;
			sys::SharedPtr<RegistryEntry> intSource = evaluationEntry({}, returns(ReturnDeclaration(u"Out", INT, false)));
			sys::SharedPtr<RegistryEntry> pass =
				evaluationEntry(attributes(attribute(u"In", core::Variable::FromValue(std::int32_t(11)))), returns(ReturnDeclaration(u"Out", WILDCARD, false)));
			sys::SharedPtr<RegistryEntry> reader = evaluationEntry(attributes(attribute(u"Value", core::Variable::FromValue(std::int32_t(42)))), {});
		};
	}

	TEST_F(EvaluationContextTest, ADeclarationAnswersByItsPinsAndDefaults)
	{
		const Declaration declaration = Declaration::CreateConst(u"Pins",
			attributes(attribute(u"A", core::Variable::FromValue(std::int32_t(3))), attribute(u"B", FLOAT)), {});
		const EvaluationContext context = UnitContext(*m_pClass, false).MakeEvaluationContext(declaration, engineContext());
		EXPECT_FALSE(context.HasCommand());
		EXPECT_TRUE(context.HasAttribute(1));
		EXPECT_FALSE(context.HasAttribute(2));
		EXPECT_EQ(*static_cast<const std::int32_t*>(context.GetAttribute(0).GetData()), 3);
		EXPECT_EQ(answeredInt(context.QueryAttributeValue(0)), 3);
		EXPECT_EQ(context.GetOwnerType(), core::SpecificType(evaluationThingType(), 5));
	}

	// reader.Value <- pass.Out <- pass.In <- source.Out (Int).
	TEST_F(EvaluationContextTest, ConnectionsGiveTheTypeTheSourcesPassOn)
	{
		Command& source = Add(intSource, 1);
		Command& through = Add(pass, 2);
		Command& read = Add(reader, 3);
		read.SetAttributeValue(0, core::Variable::FromValue(std::int32_t(7)));
		read.SetReturnTarget(0, through.MakeTarget(0));

		through.SetWildcardType(core::TypeId());
		EXPECT_EQ(answeredInt(Context(read).QueryAttributeValue(0)), 7) << "a chain ending unconnected gives the reader's own value";

		through.SetReturnTarget(0, source.MakeTarget(0));
		through.SetWildcardType(core::TypeId());
		EXPECT_EQ(answeredType(Context(read).QueryAttributeValue(0)), INT) << "an open wildcard passes its first attribute's source on";

		through.SetWildcardType(FLOAT);
		EXPECT_EQ(answeredType(Context(read).QueryAttributeValue(0)), FLOAT) << "a resolved wildcard is the answer";

		// Without a unit connections are not followed.
		EXPECT_EQ(answeredInt(EvaluationContext(engineContext(), &read).QueryAttributeValue(0)), 7);
	}

	TEST_F(EvaluationContextTest, AWildcardCycleEndsAtTheStoredValue)
	{
		Command& first = Add(pass, 1);
		Command& second = Add(pass, 2);
		Command& read = Add(reader, 3);
		first.SetReturnTarget(0, second.MakeTarget(0));
		second.SetReturnTarget(0, first.MakeTarget(0));
		first.SetWildcardType(core::TypeId());
		second.SetWildcardType(core::TypeId());
		read.SetReturnTarget(0, first.MakeTarget(0));
		EXPECT_EQ(answeredInt(Context(read).QueryAttributeValue(0)), 42);
	}

	TEST_F(EvaluationContextTest, TheSelfObjectIsATypeNarrowedToTheOwner)
	{
		const core::TypeId thing(core::VariableType::Object, evaluationThingType());
		sys::SharedPtr<RegistryEntry> objectReader = evaluationEntry(attributes(attribute(u"Target", thing)), {});
		Command& read = Add(objectReader, 1);
		void* self = core::ObjectHelper<EvaluationOwnerThing>::GetSelfObject();
		read.SetAttributeValue(0, core::Variable(core::ConstVariableView(&self, thing)));

		EXPECT_EQ(answeredType(Context(read).QueryAttributeValue(0)), thing.AsSubType(5));
		EXPECT_EQ(answeredType(EvaluationContext(engineContext(), &read).QueryAttributeValue(0)), thing) << "no owner: the object's own type";

		EvaluationOwnerThing other;
		void* otherPointer = &other;
		read.SetAttributeValue(0, core::Variable(core::ConstVariableView(&otherPointer, thing)));
		EXPECT_TRUE(std::holds_alternative<core::ConstVariableView>(Context(read).QueryAttributeValue(0))) << "any other object is a value";
	}

	TEST_F(EvaluationContextTest, TheHookAnswersFirst)
	{
		Command& read = Add(reader, 1);
		EvaluationContext context = Context(read);
		context.SetAttributeHook({nullptr, [](const void*, std::uint8_t slot) -> std::optional<EvaluationContext::AttributeAnswer>
			{
				if (slot == 3)
					return std::nullopt;
				return EvaluationContext::AttributeAnswer(STRING);
			}});
		EXPECT_EQ(answeredType(context.QueryAttributeValue(0)), STRING);
		EXPECT_TRUE(context.HasAttribute(1)) << "a slot the node does not have, answered by the hook";
		EXPECT_FALSE(context.HasAttribute(3));
		EXPECT_EQ(*static_cast<const std::int32_t*>(context.GetAttribute(0).GetData()), 42) << "reading the stored value skips the hook";
	}
}
