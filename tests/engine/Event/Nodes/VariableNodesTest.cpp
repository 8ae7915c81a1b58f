// The getter and setter node family over a script class's variable: the
// setter data and the pins each unapply mode gives, the compile checks of a
// "Set" setter, which getters may be read in place, and the static const
// getter folded to its value.

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Model/EventModelTestSupport.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Model/VariableEntries.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/VariableNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::TypeId variableNodeInt(core::VariableType::Int);

		struct VariableNodeThing
		{
			std::uint16_t GetDynamicSubType() const { return 0; }
		};

		core::TypeId variableNodeThingType()
		{
			using Helper = core::ObjectHelper<VariableNodeThing>;
			if (!Helper::IsRegistered())
			{
				Helper::Register();
				Helper::SetSelfObject(sys::Pointer<VariableNodeThing>(new VariableNodeThing()));
			}
			return core::TypeId(core::VariableType::Object, Helper::GetStaticType());
		}

		void collectVariableNodeMessage(void* user, const CompilerMessage& message)
		{
			static_cast<std::vector<std::u16string>*>(user)->push_back(
				formatMessageNumber(message) + u" " + std::u16string(message.GetText().Data(), message.GetText().Size()));
		}

		// A getter whose pins are given, as bound members have them.
		class GivenPinsGetter final : public VariableGetterRegistryEntry
		{
		public:
			GivenPinsGetter() : VariableGetterRegistryEntry(Declaration::CreateConst(u"GetGiven", {}, {})) {}

		private:
			void CompileLoadValue(BaseCompilationCallContext&, bool) const override {}
		};

		class VariableNodesTest : public ClassWorld
		{
		protected:
			void SetUp() override { m_pHero = &MakeClass(u"Hero"); }

			Variable& AddHealth(bool isStatic, bool isConst, std::int32_t value)
			{
				sys::Pointer<Variable> variable(new Variable(u"Health", variableNodeInt, Visibility::Public, *m_pHero));
				variable->GetVariable().SetValue(core::Variable::FromValue(value));
				variable->SetStatic(isStatic);
				variable->SetConst(isConst);
				return m_pHero->AddVariable(std::move(variable));
			}
			const RegistryEntry& Entry(sys::WStringView name) const { return *Registry::GetEntry(m_pHero->GetFullScope(), name); }

			Instance* m_pHero = nullptr;
		};
	}

	TEST_F(VariableNodesTest, TheUnapplyModeShapesTheSetterPins)
	{
		AddHealth(false, false, 5);
		const RegistryEntry& setter = Entry(u"SetHealth");
		const struct
		{
			VariableUnapplyMode mode;
			std::vector<std::u16string> attributes;
			std::size_t outputs;
			ScopedCommandType scoped;
		} cases[] = {
			{VariableUnapplyMode::None, {u"Health"}, 1, ScopedCommandType::None},
			{VariableUnapplyMode::Restore, {u"Health"}, 2, ScopedCommandType::Scoped},
			{VariableUnapplyMode::Set, {u"Health", u"unapply"}, 2, ScopedCommandType::Scoped},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(static_cast<int>(c.mode));
			sys::Pointer<Command> command(new Command(setter, setter.CreateData()));
			command->SetupDefault();
			ASSERT_EQ(command->GetData().GetDynamicType(), VariableSetterData::GetStaticType());
			static_cast<VariableSetterData&>(command->GetData()).m_unapplyMode = c.mode;
			update(*command);
			const auto& declaration = command->GetCachedDeclaration();
			ASSERT_EQ(declaration.GetAttributes().Size(), c.attributes.size());
			for (std::size_t i = 0; i < c.attributes.size(); ++i)
				EXPECT_EQ(declaration.GetAttributes()[i].GetName(), sys::WStringView(c.attributes[i]));
			ASSERT_EQ(declaration.GetOutputs().Size(), c.outputs);
			if (c.outputs == 2)
			{
				EXPECT_EQ(declaration.GetOutputs()[1].GetName(), sys::WStringView(u"done"));
			}
			if (c.mode == VariableUnapplyMode::Set)
			{
				// "unapply" starts at the variable's default.
				EXPECT_EQ(command->GetAttributeValue(1).ToString(), u"5");
			}

			VariableSetterData data;
			data.m_unapplyMode = c.mode;
			RuntimeCommand node{{}, u"SetHealth", 1};
			const RuntimeDeclaration empty;
			node.SetLinks({.entry = &setter, .data = &data, .declaration = &empty, .fullDeclaration = &empty});
			EXPECT_EQ(VariableSetterData::CheckIsScoped(node), c.scoped);
		}
		EXPECT_EQ(VariableSetterData::GetStaticDeclaration().GetName(), sys::WStringView(u"VariableSetterData"));
		EXPECT_EQ(VariableSetterData::GetStaticDeclaration().GetEntries()[0].GetName(), sys::WStringView(u"UnapplyMode"));
	}

	TEST_F(VariableNodesTest, ASetSetterWithEqualConstantsIsACompileError)
	{
		AddHealth(false, false, 0);
		const RegistryEntry& setter = Entry(u"SetHealth");
		const std::int32_t seven = 7, otherSeven = 7, eight = 8;
		const struct
		{
			const char* name;
			VariableUnapplyMode mode;
			const std::int32_t* unapply;
			bool connected;
			std::vector<std::u16string> messages;
		} cases[] = {
			{"equal", VariableUnapplyMode::Set, &otherSeven, false,
				{u"E0002 Invalid attribute value: Values are equal for unapply-set operation (choose different values). (at 'Node' (1))"}},
			{"different", VariableUnapplyMode::Set, &eight, false, {}},
			// A value that comes through a connection is not known here.
			{"connected value", VariableUnapplyMode::Set, &otherSeven, true, {}},
			{"restore", VariableUnapplyMode::Restore, nullptr, false, {}},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ContextUnit unit;
			VariableSetterData data;
			data.m_unapplyMode = c.mode;
			std::vector<core::ConstVariableView> values{{&seven, variableNodeInt}};
			if (c.unapply)
				values.emplace_back(c.unapply, variableNodeInt);
			const RuntimeDeclaration declaration(std::vector<RuntimeAttributeDeclaration>(values.size(), queryAttribute(variableNodeInt)), {}, 1, 2);
			CallbackEntry producerEntry;
			const RuntimeDeclaration produced({}, {queryReturn(variableNodeInt)}, 0);
			RuntimeCommand::Links links{.entry = &setter, .data = &data, .declaration = &declaration, .vAttributeValues = values, .vFullAttributeValues = values};
			links.vReturnTargets.resize(values.size());
			if (c.connected)
			{
				links.vAttributeValues[0] = links.vFullAttributeValues[0] = {};
				links.vReturnTargets[0] = {&unit.Add({}, {.entry = &producerEntry, .declaration = &produced}), 0};
			}
			RuntimeCommand& command = unit.Add({}, std::move(links));
			std::vector<std::u16string> received;
			unit.unitRecord.messages.SetCallback(&received, &collectVariableNodeMessage);
			const impl::BaseCommandState state;
			CompilationErrorContext context(command, unit.unitRecord, state);
			setter.CheckCustomCompileErrors(context);
			EXPECT_EQ(received, c.messages);
		}
	}

	TEST_F(VariableNodesTest, TrivialGettersHaveNoOwnerOrTheirOwnObject)
	{
		AddHealth(false, false, 0);
		const RegistryEntry& classGetter = Entry(u"Hero::GetHealth");
		const GivenPinsGetter given;
		const core::TypeId thing = variableNodeThingType();
		void* self = core::ObjectHelper<VariableNodeThing>::GetSelfObject();
		void* null = nullptr;
		const core::ConstVariableView selfView(&self, thing), nullView(&null, thing);
		const struct
		{
			const char* name;
			std::vector<core::ConstVariableView> values;
			bool connected;
			bool trivial;
		} cases[] = {
			{"no owner", {}, false, true},
			{"own object", {selfView}, false, true},
			{"null object", {nullView}, false, false},
			{"connected owner", {{}}, true, false},
			{"two values", {selfView, selfView}, false, false},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ContextUnit unit;
			CallbackEntry producerEntry;
			const RuntimeDeclaration produced({}, {queryReturn(thing)}, 0);
			const RuntimeDeclaration declaration(std::vector<RuntimeAttributeDeclaration>(c.values.size(), queryAttribute(thing)),
				{queryReturn(variableNodeInt)}, 0, 0);
			RuntimeCommand::Links links{.entry = &classGetter, .declaration = &declaration, .vAttributeValues = c.values, .vFullAttributeValues = c.values};
			links.vReturnTargets.resize(c.values.size());
			if (c.connected)
				links.vReturnTargets[0] = {&unit.Add({}, {.entry = &producerEntry, .declaration = &produced}), 0};
			const RuntimeCommand& command = unit.Add({}, std::move(links), true);
			EXPECT_EQ(impl::checkCanBeTrivialVariableGetter(command), c.trivial);
			EXPECT_EQ(classGetter.CheckIsTrivialCommand(command), c.trivial);
			// Getters whose pins are given (bound members) are never read in place.
			EXPECT_FALSE(given.CheckIsTrivialCommand(command));
		}
	}

	TEST_F(VariableNodesTest, OnlyTheStaticConstGetterFoldsToItsValue)
	{
		for (const bool isConst : {true, false})
		{
			SCOPED_TRACE(isConst ? "static const" : "static");
			Variable& health = AddHealth(true, isConst, 12);
			const RegistryEntry& getter = Entry(u"Hero::GetHealth");
			ContextUnit unit;
			const RuntimeDeclaration declaration({}, {queryReturn(variableNodeInt)}, 0, 0);
			const RuntimeCommand& command = unit.Add({}, {.entry = &getter, .declaration = &declaration}, true);
			ConstexprEvaluationContext context(unit.unitRecord, command);
			getter.EvaluateConstexpr(context);
			ASSERT_EQ(context.HasResults(), isConst);
			if (isConst)
			{
				EXPECT_EQ(context.GetResults()[0].ToView().ToString(), u"12");
			}
			m_pHero->RemoveVariable(health);
		}
	}
}
