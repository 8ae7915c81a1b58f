// The node kinds the engine provides, as the cutscene package registers them:
// their order, attributes, pins and custom names, and the check node's
// condition.

#include "engine/Core/NativeType.h"
#include "engine/Core/Variable.h"
#include "engine/Cutscene/BuiltinNodes.h"
#include "engine/Cutscene/CutsceneNode.h"
#include "engine/Cutscene/NodeDeclaration.h"
#include "engine/Cutscene/Package.h"
#include "engine/Cutscene/Registry.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "sdk/System/StringConversion.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;

namespace
{
	// A node kind with attributes that look like actors.
	class BuiltinActorProbe final : public cutscene::CutsceneUserNode<BuiltinActorProbe>
	{
	public:
		ecs::EntityReference* actor = nullptr;
		sys::Vector<ecs::EntityReference*, std::uint32_t> actors;
		ecs::CompositeReference* owner = nullptr;
	};

	std::string builtinText(sys::WStringView text) { return sys::toUtf8(text); }

	std::vector<std::string> builtinAttributeNames(const cutscene::CutsceneNodeDeclaration& declaration)
	{
		std::vector<std::string> names;
		for (const cutscene::CutsceneNodeAttributeDeclaration& entry : declaration.GetEntries())
			names.push_back(builtinText(entry.GetName()));
		return names;
	}
}

TEST(CutsceneBuiltinNodesTest, PackageRegistersTheSevenKindsUnderBaseInOrder)
{
	cutscene::Package package;
	package.OnRegisterEvents();
	std::vector<std::string> names;
	for (const cutscene::Registry::NodeEntry& node : package.GetRegistry().GetRegisteredNodes())
	{
		names.push_back(builtinText(node.first));
		EXPECT_EQ(node.second.filter, sys::WStringView(u"Base"));
		// The key views the declaration's own name.
		EXPECT_EQ(node.first.Data(), node.second.declaration->GetName().Data());
	}
	EXPECT_EQ(names, (std::vector<std::string>{"Entry", "CustomEntry", "Delay", "Trigger", "RemoveActor", "Check", "Sequence"}));
	EXPECT_EQ(&package.GetContext().registry, &package.GetRegistry());
}

TEST(CutsceneBuiltinNodesTest, DeclarationsListConditionFirstThenTheirOwnWithPinsAndNames)
{
	struct Row
	{
		const char16_t* name;
		bool hasInput;
		bool hasCustomName;
		std::vector<std::string> attributes;
	};
	const Row rows[] = {
		{u"Entry", false, false, {"Condition"}},
		{u"CustomEntry", false, true, {"Condition"}},
		{u"Delay", true, true, {"Condition", "Delay"}},
		{u"Trigger", true, true, {"Condition", "Blocking"}},
		{u"RemoveActor", true, true, {"Condition", "Actor"}},
		{u"Check", true, true, {"Condition", "InvertCondition"}},
		{u"Sequence", true, true, {"Condition"}},
	};
	cutscene::Registry registry;
	cutscene::registerBuiltinNodes(registry);
	for (const Row& row : rows)
	{
		SCOPED_TRACE(builtinText(row.name));
		const cutscene::CutsceneNodeDeclaration& declaration = registry.GetDeclaration(row.name);
		EXPECT_EQ(builtinAttributeNames(declaration), row.attributes);
		EXPECT_EQ(declaration.HasCustomName(), row.hasCustomName);

		const cutscene::CutsceneNodeAttributeDeclaration& condition = declaration.GetEntries()[0];
		EXPECT_EQ(condition.GetTypeId(), core::typeIdOf<bool>());
		EXPECT_TRUE(*static_cast<const bool*>(condition.GetDefault().GetDataPointer()));
		for (const cutscene::CutsceneNodeAttributeDeclaration& entry : declaration.GetEntries())
		{
			EXPECT_FALSE(entry.IsRequired());
			// Only the actor of RemoveActor stands for a cutscene actor.
			EXPECT_EQ(entry.CanBindToActor(), entry.GetName() == sys::WStringView(u"Actor"));
		}

		const sys::Pointer<cutscene::CutsceneNode> node = registry.CreateNode(row.name);
		ASSERT_TRUE(node);
		EXPECT_EQ(node->GetNodeName(), sys::WStringView(row.name));
		EXPECT_EQ(node->GetNumConnections(cutscene::PinType::Input), row.hasInput ? 1 : 0);
		EXPECT_EQ(node->GetNumConnections(cutscene::PinType::Output), 0);
	}
}

TEST(CutsceneBuiltinNodesTest, OnlyASingleEntityReferenceBindsToAnActor)
{
	EXPECT_TRUE(cutscene::makeNodeAttribute(u"Actor", &BuiltinActorProbe::actor).CanBindToActor());
	EXPECT_FALSE(cutscene::makeNodeAttribute(u"Actors", &BuiltinActorProbe::actors).CanBindToActor());
	EXPECT_FALSE(cutscene::makeNodeAttribute(u"Owner", &BuiltinActorProbe::owner).CanBindToActor());
}

TEST(CutsceneBuiltinNodesTest, NewNodesTakeTheDeclaredDefaults)
{
	cutscene::Registry registry;
	cutscene::registerBuiltinNodes(registry);

	const cutscene::CutsceneNodeDeclaration& trigger = registry.GetDeclaration(u"Trigger");
	sys::Pointer<cutscene::CutsceneRuntimeNode> node = trigger.CreateRuntimeNode();
	auto* triggerNode = dynamic_cast<cutscene::TriggerNode*>(node.Get());
	ASSERT_NE(triggerNode, nullptr);
	trigger.SetDefault(*node);
	EXPECT_TRUE(triggerNode->IsBlocking());
	EXPECT_TRUE(node->GetCondition());
	EXPECT_TRUE(trigger.IsDefault(*node));

	const cutscene::CutsceneNodeDeclaration& delay = registry.GetDeclaration(u"Delay");
	sys::Pointer<cutscene::CutsceneRuntimeNode> delayNode = delay.CreateRuntimeNode();
	delay.GetEntries()[1].SetValue(*delayNode, core::Variable::FromValue(0.5f));
	EXPECT_EQ(dynamic_cast<cutscene::DelayNode&>(*delayNode).GetDelay(), 0.5f);
	EXPECT_EQ(delayNode->GetNodeUID(), cutscene::CutsceneRuntimeNode::INVALID_UID);
}

TEST(CutsceneBuiltinNodesTest, CheckNodeInvertsItsConditionOnRequest)
{
	struct Row
	{
		bool condition;
		bool invert;
		bool expected;
	};
	const Row rows[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, true}};
	const sys::Pointer<cutscene::CutsceneNodeDeclaration> check = cutscene::CheckNode::GenerateDeclaration();
	for (const Row& row : rows)
	{
		SCOPED_TRACE(std::to_string(row.condition) + " " + std::to_string(row.invert));
		sys::Pointer<cutscene::CutsceneRuntimeNode> node = check->CreateRuntimeNode();
		check->GetEntries()[0].SetValue(*node, core::Variable::FromValue(row.condition));
		check->GetEntries()[1].SetValue(*node, core::Variable::FromValue(row.invert));
		EXPECT_EQ(node->Evaluate(), row.expected);
		EXPECT_EQ(node->GetCondition(), row.expected);
	}
	// Other kinds keep the condition as it is.
	const sys::Pointer<cutscene::CutsceneNodeDeclaration> sequence = cutscene::SequenceNode::GenerateDeclaration();
	sys::Pointer<cutscene::CutsceneRuntimeNode> node = sequence->CreateRuntimeNode();
	sequence->SetDefault(*node);
	EXPECT_TRUE(node->Evaluate());
	EXPECT_TRUE(node->Evaluate());
}

TEST(CutsceneRegistryTest, RefusesATakenNameAndCreatesOnlyRegisteredKinds)
{
	cutscene::Registry registry;
	cutscene::registerBuiltinNodes(registry);
	test::LogCapture log;

	sys::Pointer<cutscene::CutsceneNodeDeclaration> second = cutscene::DelayNode::GenerateDeclaration();
	const cutscene::CutsceneNodeDeclaration* secondAddress = second.Get();
	cutscene::registerNode(registry, std::move(second), u"Plugin\\Plavin");
	// The refused declaration stays with the caller; the first one stays registered.
	EXPECT_EQ(second.Get(), secondAddress);
	EXPECT_NE(&registry.GetDeclaration(u"Delay"), secondAddress);
	EXPECT_EQ(registry.GetFilter(u"Delay"), sys::WStringView(u"Base"));
	EXPECT_EQ(registry.GetRegisteredNodes().Size(), 7);

	EXPECT_FALSE(registry.CreateNode(u"delay"));
	EXPECT_EQ(log.Messages("CUTSCENE"),
		(std::vector<std::string>{"Error: Failed to register Cutscene node 'Delay'. Another node with the same name already exists.",
			"Error: Failed to create Cutscene node 'delay'. No such node exists."}));
}
