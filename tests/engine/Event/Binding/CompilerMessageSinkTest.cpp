#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Runtime/RuntimeBaseObject.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		void collectSinkMessage(void* user, const CompilerMessage& message) { static_cast<std::vector<CompilerMessage>*>(user)->push_back(message); }

		// A method or macro record named from the table.
		RuntimeBaseObject namedSinkMember(const std::u16string& table, std::uint8_t position, std::uint8_t length)
		{
			file::OutFileStreamStoreMemory store(false);
			file::OutFileStream& stream = store;
			stream.WriteBool(false);
			stream.WriteByte(0);
			stream.WriteByte(length);
			stream.WriteUInt(position);
			const std::string bytes = store.TakeData();
			file::InFileStream input{sys::StringView(bytes)};
			RuntimeBaseObject member;
			impl::readRuntimeBaseObject(member, input, table);
			return member;
		}
	}

	TEST(CompilerMessageSinkTest, MessagesPointAtTheNodeOrItsContainer)
	{
		RuntimeInstance walker;
		walker.m_strName = std::u16string(u"Walker");
		walker.m_assetUID = 0xBEEF;
		const RuntimeCommand source({}, u"Source", 5);
		RuntimeCommand inner({}, u"Inner", 21, 99);
		// Attribute 0 is seen by the container at its slot 4; attribute 1 is not seen.
		inner.SetLinks({.vReturnTargets = {{&source, 0, 4}, {&source, 1, 0xFF}}, .vOutputTargets = {{&source, 7}}});
		const RuntimeCommand outside({}, u"Outside", 33);

		struct Case
		{
			const char* what;
			const RuntimeCommand* node;
			CompilerMessage::Pin pin;
			std::uint32_t commandId;
			CompilerMessage::Pin resolved;
			const char16_t* text;
		};
		const CompilerMessage::Pin none{};
		const Case cases[] = {
			{"attribute of a node in a container", &inner, {2, 0}, 99, {2, 4}, u"Unused node: d (at 0-slot 'attribute' for command 'Inner' (21))"},
			{"attribute the container does not see", &inner, {2, 1}, 99, none, u"Unused node: d (at 1-slot 'attribute' for command 'Inner' (21))"},
			{"input of a node in a container", &inner, {1, 0}, 99, {1, 7}, u"Unused node: d (at 0-slot 'input' for command 'Inner' (21))"},
			{"delegate-out of a node in a container", &inner, {4, 0}, 99, {4, 7}, u"Unused node: d (at 0-slot 'delegate-out' for command 'Inner' (21))"},
			{"output of a node in a container", &inner, {0, 0}, 99, none, u"Unused node: d (at 0-slot 'output' for command 'Inner' (21))"},
			{"node in a container, no pin", &inner, none, 99, none, u"Unused node: d (at 'Inner' (21))"},
			{"node outside any container", &outside, {3, 2}, 33, {3, 2}, u"Unused node: d (at 2-slot 'return' for command 'Outside' (33))"},
			{"no node", nullptr, none, 0xFFFFFFFF, none, u"Unused node: d"},
		};

		std::vector<CompilerMessage> received;
		CompilerMessageSink sink(CompilerMessageContext::ForUnit(walker, true));
		sink.SetCallback(&received, &collectSinkMessage);
		for (const Case& c : cases)
		{
			received.clear();
			impl::reportPinWarning(sink, CompileWarning::UnusedNode, {c.node, c.pin.index, 0xFF, c.pin.kind}, u"d");
			ASSERT_EQ(received.size(), 1u) << c.what;
			const CompilerMessage& message = received.front();
			EXPECT_EQ(message.GetCommandId(), c.commandId) << c.what;
			EXPECT_EQ(message.GetPin(), c.resolved) << c.what;
			EXPECT_EQ(message.GetText(), sys::WStringView(c.text)) << c.what;
			EXPECT_FALSE(message.IsError()) << c.what;
			EXPECT_EQ(message.GetAssetId(), 0xBEEFu) << c.what;
			EXPECT_EQ(message.GetUnitKind(), CompilerMessageContext::STATIC_UNIT) << c.what;
		}
		EXPECT_FALSE(sink.HasErrors());
		EXPECT_EQ(sink.GetDescription(), "For static execution unit of instance Walker");

		received.clear();
		impl::reportUnitMessage(sink, CompileError::MissingAttributeConnection, u"x");
		impl::reportCommandMessage(sink, CompileError::InvalidPlacement, &outside, u"Bad node");
		ASSERT_EQ(received.size(), 2u);
		EXPECT_EQ(received[0].GetNumber(), 1u);
		EXPECT_TRUE(received[0].IsError());
		EXPECT_EQ(received[1].GetText(), sys::WStringView(u"Invalid placement of node: Bad node (at 'Outside' (33))"));
		EXPECT_TRUE(sink.TakeErrors());
		EXPECT_FALSE(sink.HasErrors());
	}

	TEST(CompilerMessageSinkTest, WithoutCallbackOnlyErrorsLeaveATrace)
	{
		RuntimeInstance walker;
		walker.m_strName = std::u16string(u"Walker");
		CompilerMessageSink sink(CompilerMessageContext::ForClass(walker));
		impl::reportUnitWarning(sink, CompileWarning::RedundantOperation, u"w");
		EXPECT_FALSE(sink.HasErrors());
		impl::reportUnitMessage(sink, CompileError::DuplicateName, u"e");
		EXPECT_TRUE(sink.HasErrors());
		// Nothing was built: the description is made with the first message.
		EXPECT_EQ(sink.GetDescription(), "");
	}

	TEST(CompilerMessageSinkTest, OwnerNamesAndDescriptions)
	{
		RuntimeInstance walker;
		walker.m_strName = std::u16string(u"Walker");
		const std::u16string table = u"JumpHop";
		const RuntimeBaseObject jump = namedSinkMember(table, 0, 4);
		const RuntimeBaseObject hop = namedSinkMember(table, 4, 3);

		struct Case
		{
			CompilerMessageContext context;
			const char* description;
			const char16_t* owner;
			bool isMacro;
		};
		const Case cases[] = {
			{CompilerMessageContext::ForClass(walker), "For instance Walker", u"", false},
			{CompilerMessageContext::ForUnit(walker, false), "For main execution unit of instance Walker", u"", false},
			{CompilerMessageContext::ForMethod(walker, jump), "For method Jump", u"Jump", false},
			{CompilerMessageContext::ForMacro(walker, hop), "For macro Hop", u"Hop", true},
		};
		for (const Case& c : cases)
		{
			std::vector<CompilerMessage> received;
			CompilerMessageSink sink(c.context);
			sink.SetCallback(&received, &collectSinkMessage);
			impl::reportUnitWarning(sink, CompileWarning::ConstVariable, u"c");
			ASSERT_EQ(received.size(), 1u);
			EXPECT_EQ(sink.GetDescription(), c.description);
			EXPECT_EQ(received[0].GetOwnerName(), sys::WStringView(c.owner));
			EXPECT_EQ(received[0].IsOwnerMacro(), c.isMacro);
		}
	}
}
