#include "engine/Core/BaseNodeIO.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ParseException.h"
#include "sdk/File/FileException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl::core;

namespace
{
	// A graph kind of its own: nodes with inputs, kept in a unit.
	struct TestNode : BaseNode
	{
		vl::sys::Vector<InputTarget, std::uint8_t> inputs;
	};

	struct TestGraph
	{
		BaseNodeUnit unit;
		std::vector<TestNode> nodes;
	};

	// The document a graph kind would write: the unit's keys and a list of nodes.
	std::string saveGraph(const TestGraph& graph)
	{
		auto [doc, map] = vl::yaml::createRootDoc(vl::yaml::Key(u"Graph"));
		BaseNodeIO::SaveBaseUnit(graph.unit, map);
		BaseNodeIO::SaveComments(graph.unit, map);
		vl::yaml::ListNode& nodes = map.AddList(vl::yaml::Key(vl::sys::WStringView(u"Nodes")));
		for (const TestNode& node : graph.nodes)
		{
			vl::yaml::MapNode& item = nodes.AddMap();
			BaseNodeIO::SaveBaseNode(node, item);
			BaseNodeIO::WriteInputSlots({node.inputs.Data(), node.inputs.Size()}, item, u"Inputs");
		}
		return doc.SaveData();
	}

	TestGraph loadGraph(const std::string& text)
	{
		const vl::yaml::InDoc doc = vl::yaml::InDoc::LoadData(text);
		const vl::yaml::MapNode& map = *doc.Root()->As<vl::yaml::MapNode>()->GetMapNode(u"Graph");
		TestGraph graph;
		BaseNodeIO::LoadBaseUnit(graph.unit, map);
		BaseNodeIO::LoadComments(graph.unit, map);
		for (const vl::yaml::MapNode& item : vl::yaml::TypeList<vl::yaml::MapNode>(map.GetNode(u"Nodes").As<vl::yaml::ListNode>()))
		{
			TestNode& node = graph.nodes.emplace_back();
			BaseNodeIO::LoadBaseNode(node, item.GetValue<std::uint32_t>(u"UID"), item);
			node.inputs = BaseNodeIO::ReadInputSlots(item, u"Inputs", 2).second;
		}
		return graph;
	}

	void expectEqual(const TestGraph& read, const TestGraph& written)
	{
		EXPECT_EQ(read.unit.GetUID(), written.unit.GetUID());
		EXPECT_EQ(read.unit.GetLastCamera(), written.unit.GetLastCamera());
		ASSERT_EQ(read.unit.GetComments().size(), written.unit.GetComments().size());
		for (const auto& [uid, comment] : written.unit.GetComments())
		{
			ASSERT_TRUE(read.unit.IsComment(uid));
			const BaseComment& other = *read.unit.GetComments().at(uid);
			EXPECT_EQ(other.GetMetrics(), comment->GetMetrics());
			EXPECT_EQ(other.GetText(), comment->GetText());
			EXPECT_EQ(other.GetUID(), uid);
		}
		ASSERT_EQ(read.nodes.size(), written.nodes.size());
		for (std::size_t i = 0; i < read.nodes.size(); ++i)
		{
			EXPECT_EQ(read.nodes[i].GetUID(), written.nodes[i].GetUID());
			EXPECT_EQ(read.nodes[i].GetPosition(), written.nodes[i].GetPosition());
			EXPECT_EQ(read.nodes[i].GetComment(), written.nodes[i].GetComment());
			ASSERT_EQ(read.nodes[i].inputs.Size(), written.nodes[i].inputs.Size());
			for (std::uint8_t j = 0; j < read.nodes[i].inputs.Size(); ++j)
				EXPECT_EQ(read.nodes[i].inputs[j], written.nodes[i].inputs[j]);
		}
	}

	TestGraph sampleGraph()
	{
		TestGraph graph;
		graph.unit.SetUID(3);
		graph.unit.SetLastCamera({-20, 35});
		graph.unit.AddComment({1, 2, 300, 400}, 9).SetText(u"later comment");
		graph.unit.AddComment({-5, 6, 7, 8}, 2).SetText(u"a comment, with 'quotes'\nand two lines");
		TestNode& first = graph.nodes.emplace_back();
		first.SetUID(graph.unit.GenerateNextUID());
		first.SetPosition({10, -4});
		TestNode& second = graph.nodes.emplace_back();
		second.SetUID(graph.unit.GenerateNextUID());
		second.SetComment(u"Adds: the inputs");
		second.inputs = {graph.nodes[0].MakeTarget(0), BaseNode::INVALID_TARGET, InputTarget(3, 255)};
		return graph;
	}
}

TEST(BaseNodeIOTest, GraphReadsBackEqual)
{
	const TestGraph graph = sampleGraph();
	const std::string text = saveGraph(graph);
	const TestGraph read = loadGraph(text);
	expectEqual(read, graph);
	EXPECT_EQ(saveGraph(read), text);
}

TEST(BaseNodeIOTest, KeysAreWrittenInTheirOrderAndForm)
{
	EXPECT_EQ(saveGraph(sampleGraph()), "Graph:\n"
										"\tUID: 5\n"
										"\tLastCamera: {X: -20, Y: 35}\n"
										"\tComments:\n"
										"\t\t- UID: 2\n"
										"\t\t  Metrics: {X: -5, Y: 6, Width: 7, Height: 8}\n"
										"\t\t  Text: 'a comment, with ''quotes''\n"
										"and two lines'\n"
										"\t\t- UID: 9\n"
										"\t\t  Metrics: {X: 1, Y: 2, Width: 300, Height: 400}\n"
										"\t\t  Text: 'later comment'\n"
										"\tNodes:\n"
										"\t\t- UID: 3\n"
										"\t\t  Position: {X: 10, Y: -4}\n"
										"\t\t  Comment: ''\n"
										"\t\t  Inputs: []\n"
										"\t\t- UID: 4\n"
										"\t\t  Position: {X: 0, Y: 0}\n"
										"\t\t  Comment: 'Adds: the inputs'\n"
										"\t\t  Inputs:\n"
										"\t\t\t- Target: {UID: 3, Slot: 0}\n"
										"\t\t\t- Target: {}\n"
										"\t\t\t- Target: {UID: 3, Slot: 255}");
	TestGraph empty;
	EXPECT_EQ(saveGraph(empty), "Graph:\n\tUID: 0\n\tLastCamera: {X: 0, Y: 0}\n\tComments: []\n\tNodes: []");
	expectEqual(loadGraph(saveGraph(empty)), empty);
}

TEST(BaseNodeIOTest, TargetFormsAndVersions)
{
	auto [doc, map] = vl::yaml::createRootDoc(vl::yaml::Key(u"Targets"));
	vl::yaml::ListNode& list = map.AddList(vl::yaml::Key(vl::sys::WStringView(u"Direct")));
	BaseNodeIO::SaveTargetDirect(InputTarget(4, 1), list);
	BaseNodeIO::SaveTargetDirect(BaseNode::INVALID_TARGET, list);
	EXPECT_EQ(doc.SaveData(), "Targets:\n\tDirect:\n\t\t- {UID: 4, Slot: 1}\n\t\t- {}");

	const vl::yaml::InDoc read = vl::yaml::InDoc::LoadData("Pins:\n"
														   "\tOld:\n"
														   "\t\t- Target: 12\n"
														   "\t\t  Slot: 3\n"
														   "\t\t- {}\n"
														   "\tNew:\n"
														   "\t\t- Target: {UID: 12, Slot: 3}\n"
														   "\t\t  Extra: kept for the graph kind\n"
														   "\t\t- Target: {}");
	const vl::yaml::MapNode& pins = *read.Root()->As<vl::yaml::MapNode>()->GetMapNode(u"Pins");
	const auto oldForm = BaseNodeIO::ReadInputSlots(pins, u"Old", 1);
	ASSERT_EQ(oldForm.second.Size(), 2u);
	EXPECT_EQ(oldForm.second[0], InputTarget(12, 3)) << "form 1 keeps the UID in Target";
	EXPECT_EQ(oldForm.second[1], BaseNode::INVALID_TARGET);
	const auto newForm = BaseNodeIO::ReadInputSlots(pins, u"New", 2);
	ASSERT_EQ(newForm.second.Size(), 2u);
	EXPECT_EQ(newForm.second[0], InputTarget(12, 3));
	EXPECT_EQ(newForm.second[1], BaseNode::INVALID_TARGET);
	EXPECT_TRUE(newForm.first[0].HasNode(u"Extra")) << "the item maps are handed back";
}

TEST(BaseNodeIOTest, MissingRequiredKeysFail)
{
	const std::vector<std::string> broken = {
		"Graph:\n\tLastCamera: {X: 1, Y: 2}\n\tNodes: []",							// no unit UID
		"Graph:\n\tUID: 1\n\tNodes:\n\t\t- UID: 1\n\t\t  Inputs: []",				// no Comment
		"Graph:\n\tUID: 1\n\tComments:\n\t\t- UID: 1\n\tNodes: []",				// no Text
		"Graph:\n\tUID: 1\n\tComments: 5\n\tNodes: []",							// Comments of another shape
		"Graph:\n\tUID: 1\n\tNodes:\n\t\t- UID: 1\n\t\t  Comment: ''",			// no pin list
		"Graph:\n\tUID: 1\n\tNodes:\n\t\t- UID: 1\n\t\t  Comment: ''\n\t\t  Inputs:\n\t\t\t- Slot: 1", // no Target
		"Graph:\n\tUID: 1\n\tNodes:\n\t\t- UID: 1\n\t\t  Comment: ''\n\t\t  Inputs:\n\t\t\t- Target: {UID: 1}", // no Slot
		"Graph:\n\tUID: 1\n\tNodes:\n\t\t- UID: 1\n\t\t  Comment: ''\n\t\t  Inputs:\n\t\t\t- 7", // an item that is no map
		"Graph:\n\tUID: 1\n\tNodes:\n\t\t- UID: 1\n\t\t  Comment: {a: 1}\n\t\t  Inputs: []", // a comment that is no text
	};
	for (const std::string& text : broken)
		EXPECT_THROW(loadGraph(text), vl::file::FileException) << text;

	// Optional keys give defaults.
	const TestGraph sparse = loadGraph("Graph:\n\tUID: 4\n\tNodes:\n\t\t- UID: 2\n\t\t  Comment: 'c'\n\t\t  Inputs: []");
	EXPECT_EQ(sparse.unit.GetLastCamera(), (vl::math::Vector2<int>{0, 0}));
	EXPECT_TRUE(sparse.unit.GetComments().empty());
	EXPECT_EQ(sparse.nodes.at(0).GetPosition(), (vl::math::Vector2<int>{0, 0}));
}
