#include "engine/Core/Hash.h"
#include "engine/Core/NodeGraph.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <unordered_set>

using namespace vl::core;

namespace
{
	using vl::test::bytesOf;
}

TEST(NodeGraphTest, TargetsMoveByOffsetUnlessCleared)
{
	const BaseNode node;
	EXPECT_EQ(node.GetUID(), 0xFFFFFFFFu);
	EXPECT_EQ(node.MakeTarget(3), InputTarget(0xFFFFFFFF, 3));
	EXPECT_EQ(InputTarget(5, 2).ByIdOffset(100), InputTarget(105, 2));
	EXPECT_EQ(InputTarget().ByIdOffset(100), InputTarget()) << "a cleared target stays cleared";
	InputTarget target(5, 2);
	target.Clear();
	EXPECT_EQ(target, BaseNode::INVALID_TARGET);
	EXPECT_NE(InputTarget(5, 2), InputTarget(5, 3));
}

TEST(NodeGraphTest, TargetHashCombinesTheFieldHashes)
{
	const InputTarget target(5, 2);
	const unsigned char node[4] = {5, 0, 0, 0};
	const unsigned char pin = 2;
	std::uint64_t seed = 0;
	seed ^= hashBytes(node, 4) + 0x9E3779B9ull + (seed << 6) + (seed >> 2);
	seed ^= hashBytes(&pin, 1) + 0x9E3779B9ull + (seed << 6) + (seed >> 2);
	EXPECT_EQ(std::hash<InputTarget>()(target), seed);
	const std::unordered_set<InputTarget> set = {InputTarget(5, 2), InputTarget(5, 3), InputTarget(5, 2)};
	EXPECT_EQ(set.size(), 2u);
}

TEST(NodeGraphTest, InputVectorsResizeWithClearedTargets)
{
	vl::sys::Vector<InputTarget, std::uint8_t> targets = {InputTarget(1, 0), InputTarget(2, 1), InputTarget(3, 2)};
	EXPECT_FALSE(checkInputVector(targets, 5));
	ASSERT_EQ(targets.Size(), 5u);
	EXPECT_EQ(targets[2], InputTarget(3, 2));
	EXPECT_EQ(targets[4], InputTarget());
	EXPECT_TRUE(checkInputVector(targets, 1));
	EXPECT_EQ(targets.Size(), 1u);
	EXPECT_FALSE(checkInputVector(targets, 1));
}

TEST(NodeGraphTest, UnitsHandOutIdsAndKeepTheFirstCommentOfAnId)
{
	BaseNodeUnit unit(7);
	EXPECT_EQ(unit.GenerateNextUID(), 7u);
	EXPECT_EQ(unit.GenerateNextUID(), 8u);
	EXPECT_EQ(unit.GetUID(), 9u);

	BaseComment& first = unit.AddComment({1, 2, 3, 4}, 10);
	first.SetText(u"first");
	vl::sys::Pointer<BaseComment> second = vl::sys::makePointer<BaseComment>(vl::math::Rect<int>{5, 6, 7, 8}, 10);
	EXPECT_EQ(&unit.AddComment(std::move(second)), &first);
	EXPECT_TRUE(second) << "a comment that was not stored stays with the caller";
	EXPECT_EQ(&unit.AddComment({0, 0, 0, 0}, 10), &first);
	first.SetPosition({-1, -2});
	EXPECT_EQ(first.GetMetrics(), (vl::math::Rect<int>{-1, -2, 3, 4}));
	unit.AddComment({9, 9, 9, 9}, 11);
	EXPECT_TRUE(unit.IsComment(11));
	unit.RemoveComment(11);
	unit.RemoveComment(99);
	EXPECT_FALSE(unit.IsComment(11));

	unit.SetLastCamera({30, 40});
	const BaseNodeUnit constructed(unit);
	EXPECT_EQ(constructed.GetLastCamera(), (vl::math::Vector2<int>{0, 0})) << "a copy by construction starts at the origin";
	EXPECT_EQ(constructed.GetUID(), 9u);
	ASSERT_EQ(constructed.GetComments().size(), 1u);
	const BaseComment& clone = *constructed.GetComments().at(10);
	EXPECT_NE(&clone, &first);
	EXPECT_EQ(clone.GetText(), u"first");
	EXPECT_EQ(clone.GetMetrics(), first.GetMetrics());

	BaseNodeUnit assigned;
	assigned = unit;
	EXPECT_EQ(assigned.GetLastCamera(), (vl::math::Vector2<int>{30, 40})) << "a copy by assignment keeps the camera";
	EXPECT_EQ(assigned.GetComments().size(), 1u);
	assigned.Clear();
	EXPECT_TRUE(assigned.GetComments().empty());
	EXPECT_EQ(assigned.GetUID(), 9u);
}

TEST(NodeGraphTest, TargetsHaveAnEightByteBinaryForm)
{
	const InputTarget targets[] = {InputTarget(5, 2), InputTarget()};
	const std::string body = bytesOf({5, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0});
	for (const bool debug : {false, true})
	{
		std::ostringstream bytes;
		vl::file::OutFileStream out(bytes, debug);
		writeInputTargets(out, vl::sys::ArrayView<const InputTarget, std::uint8_t>(targets, 2));
		const std::string expected = debug ? bytesOf({0x6E, 0x1F, 0x0D, 0x4E, 1, 0, 0, 0, 2, 8, 0, 0, 0}) + body : bytesOf({2}) + body;
		EXPECT_EQ(bytes.str(), expected) << "debug " << debug;

		const std::string data = bytes.str();
		vl::file::InFileStream in(data, debug);
		const auto read = readInputTargets(in);
		ASSERT_EQ(read.Size(), 2u);
		InputTarget first;
		std::memcpy(static_cast<void*>(&first), read.Data(), sizeof(first));
		EXPECT_EQ(first, InputTarget(5, 2));
		EXPECT_FALSE(in.HasData());
	}

	std::ostringstream single;
	vl::file::OutFileStream out(single, true);
	InputTarget(7, 1).ToFileBinary(out);
	const std::string data = single.str();
	EXPECT_EQ(data, bytesOf({8, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0}));
	vl::file::InFileStream in(data, true);
	EXPECT_EQ(InputTarget::FromFileBinary(in), InputTarget(7, 1));

	const std::string shortPlain = bytesOf({7, 0, 0});
	vl::file::InFileStream plain(shortPlain, false);
	EXPECT_EQ(InputTarget::FromFileBinary(plain), InputTarget()) << "too few bytes give the cleared target";
	EXPECT_FALSE(plain.HasData());
	const std::string shortDebug = data.substr(0, 3);
	vl::file::InFileStream debug(shortDebug, true);
	EXPECT_THROW(InputTarget::FromFileBinary(debug), vl::file::FileException);
}
