// The replacement-constructor container on its own: its two actions in a
// block's lists, loading frames in place of the present ones (the buffer
// grown to the count or kept), the saved form read back, and damaged data
// refused with the container left empty.

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Runtime/ReplacementConstructorContainer.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		// Keyed by entity; remembers the frame counts its keys were read with.
		class CountingConstructors final : public ReplacementConstructorContainer<std::int32_t>
		{
		public:
			using ReplacementConstructorContainer::ReplacementConstructorContainer;
			sys::Generator<SourceEntry> EnumSourceEntries() const override { co_return; }
			std::u16string GetEntryName(const std::int32_t&) const override { return u"Entity"; }

			std::vector<std::uint32_t> vKeyLoads;

		protected:
			void LoadKeys(file::InFileStream& stream, std::uint32_t frameCount) override
			{
				vKeyLoads.push_back(frameCount);
				ReplacementConstructorContainer::LoadKeys(stream, frameCount);
			}
		};

		IntermediateEntryFrame constructorFrame(std::u16string name, std::int32_t value)
		{
			BytecodeGenerator writer;
			writer.WritePushIntConst(value);
			writer.WriteStoreWord(TargetLocation(ThisLocation{0}));
			writer.WriteReturn();
			writer.Fixup(BytecodeFixupStream());
			IntermediateBytecode bytecode = std::move(writer).Generate();
			return IntermediateEntryFrame(std::move(name), std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false,
				EntryFrameCallType::None, false);
		}

		struct ConstructorDataSpec
		{
			std::uint32_t frameCount = 0;
			// Per key its entity and frame index.
			std::vector<std::pair<std::int32_t, std::uint32_t>> keys{};
			// Written as the key count's check; the number of keys by default.
			std::uint32_t keyCheck = ~0u;
			bool debug = false;
		};

		// Frames "Frame0".."FrameN" storing 0..N, then the keys, as the scene data holds them.
		std::string constructorData(const ConstructorDataSpec& spec, std::uint32_t framesWritten = ~0u)
		{
			file::OutFileStreamStoreMemory out(spec.debug);
			BytecodeSerializeStream code(out, false);
			out.WriteUInt(spec.frameCount);
			for (std::uint32_t index = 0; index < std::min(spec.frameCount, framesWritten); ++index)
				constructorFrame(u"Frame" + std::u16string(1, char16_t(u'0' + index)), std::int32_t(index)).Serialize(code);
			out.WriteCustomValueCheck(spec.keyCheck == ~0u ? static_cast<std::uint32_t>(spec.keys.size()) : spec.keyCheck);
			for (const auto& [entity, frameIndex] : spec.keys)
			{
				out.WriteInt(entity);
				out.WriteUInt(frameIndex);
			}
			code.Finish();
			return out.GetData().ToString();
		}

		// The data's header says whether it is a debug stream.
		void loadConstructors(BaseReplacementConstructorContainer& container, const std::string& data)
		{
			file::InFileStream stream{sys::StringView(data)};
			container.LoadBinary(stream);
		}

		ConstructorDataSpec framesWithKeys(std::uint32_t frameCount)
		{
			ConstructorDataSpec spec{.frameCount = frameCount};
			for (std::uint32_t index = 0; index < frameCount; ++index)
				spec.keys.push_back({std::int32_t(10 + index), index});
			return spec;
		}
	}

	TEST(ReplacementConstructorContainerTest, ItsActionsStandOnceInTheBlockAndUnloadForgetsTheBlock)
	{
		RuntimeBlock block(u"Scene_00000000000000E1");
		CountingConstructors constructors(nullptr);
		CountingConstructors neighbour(nullptr);
		neighbour.Attach(block);
		constructors.Attach(block);
		constructors.Attach(block);
		EXPECT_EQ(block.GetPreLinkCallbacks().Size(), 2u);
		EXPECT_EQ(block.GetLinkCallbacks().Size(), 2u);
		EXPECT_EQ(constructors.GetBlock(), &block);
		EXPECT_TRUE(constructors.IsDirty());

		// Actions taken out of the lists elsewhere: nothing more is removed, the container is still emptied.
		loadConstructors(constructors, constructorData(framesWithKeys(2)));
		block.RemovePreLinkCallback({&constructors, &BaseReplacementConstructorContainer::CollectFrames});
		block.RemoveLinkCallback({&constructors, &BaseReplacementConstructorContainer::ResolveConstructors});
		constructors.Unload();
		EXPECT_EQ(constructors.GetBlock(), nullptr);
		EXPECT_EQ(constructors.GetNumFrames(), 0u);
		EXPECT_TRUE(constructors.GetKeys().empty());
		ASSERT_EQ(block.GetPreLinkCallbacks().Size(), 1u);
		EXPECT_EQ(block.GetPreLinkCallbacks()[0].userData, &neighbour);
		ASSERT_EQ(block.GetLinkCallbacks().Size(), 1u);
		EXPECT_EQ(block.GetLinkCallbacks()[0].userData, &neighbour);

		// The collecting action hands over every frame, in order, behind those collected before.
		loadConstructors(neighbour, constructorData(framesWithKeys(2)));
		ExtraEntryFrames collected;
		collected.PushBack(nullptr);
		BaseReplacementConstructorContainer::CollectFrames(&neighbour, collected);
		ASSERT_EQ(collected.Size(), 3u);
		EXPECT_EQ(collected[1]->GetName(), u"Frame0");
		EXPECT_EQ(collected[2]->GetName(), u"Frame1");
		neighbour.Unload();
		EXPECT_EQ(block.GetPreLinkCallbacks().Size(), 0u);
	}

	TEST(ReplacementConstructorContainerTest, LoadingReplacesTheFramesAndGrowsTheBufferOnlyToTheCount)
	{
		CountingConstructors constructors(nullptr);
		const struct
		{
			std::uint32_t frames;
			std::uint32_t capacity;
		} loads[] = {{0, 0}, {3, 3}, {5, 5}, {2, 5}, {0, 5}};
		for (const auto& load : loads)
		{
			SCOPED_TRACE(load.frames);
			loadConstructors(constructors, constructorData(framesWithKeys(load.frames)));
			EXPECT_EQ(constructors.vKeyLoads.back(), load.frames);
			EXPECT_EQ(constructors.GetNumFrames(), load.frames);
			EXPECT_EQ(constructors.GetFrameCapacity(), load.capacity);
			EXPECT_EQ(constructors.GetKeys().size(), load.frames);
		}
		EXPECT_EQ(constructors.vKeyLoads.size(), std::size(loads));
	}

	TEST(ReplacementConstructorContainerTest, SavedFramesAndKeysReadBackTheSame)
	{
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug);
			CountingConstructors original(nullptr);
			ConstructorDataSpec spec{.frameCount = 3, .keys = {{7, 2}, {-4, 0}, {9, 1}}, .debug = debug};
			loadConstructors(original, constructorData(spec));
			file::OutFileStreamStoreMemory saved(debug);
			original.SaveBinary(saved);

			CountingConstructors copy(nullptr);
			loadConstructors(copy, saved.GetData().ToString());
			ASSERT_EQ(copy.GetNumFrames(), 3u);
			for (std::uint32_t index = 0; index < 3; ++index)
			{
				EXPECT_EQ(copy.GetFrame(index).GetName(), original.GetFrame(index).GetName());
				EXPECT_EQ(copy.GetFrame(index).GetInstructions().Size(), original.GetFrame(index).GetInstructions().Size());
			}
			EXPECT_EQ(copy.GetFrame(2).GetName(), u"Frame2");
			EXPECT_EQ(copy.GetKeys(), original.GetKeys());
			EXPECT_EQ(copy.GetKeys().at(-4), 0u);
		}
	}

	TEST(ReplacementConstructorContainerTest, DamagedDataIsRefusedNamingTheValueAndLeavesTheContainerEmpty)
	{
		const struct
		{
			const char* label;
			ConstructorDataSpec spec;
			// Frames actually written (the count may claim more).
			std::uint32_t framesWritten;
			std::string message;
		} cases[] = {
			{"count beyond the data", {.frameCount = 4000000000u}, 0, "Damaged script block: 4000000000 replacement constructors in "},
			{"frame index at the count", {.frameCount = 2, .keys = {{1, 0}, {2, 2}}}, 2,
				"Damaged script block: a replacement constructor of frame 2 among 2 frames."},
			{"frame index far beyond", {.frameCount = 1, .keys = {{1, 4294967295u}}}, 1,
				"Damaged script block: a replacement constructor of frame 4294967295 among 1 frames."},
			{"key count other than the frame count", {.frameCount = 1, .keys = {{1, 0}}, .keyCheck = 2, .debug = true}, 1,
				"Invalid custom-stored valued."},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.label);
			RuntimeBlock block(u"Scene_00000000000000E2");
			CountingConstructors constructors(nullptr);
			constructors.Attach(block);
			loadConstructors(constructors, constructorData(framesWithKeys(3)));
			ASSERT_EQ(constructors.GetNumFrames(), 3u);
			std::string message;
			try
			{
				loadConstructors(constructors, constructorData(c.spec, c.framesWritten));
			}
			catch (const file::FileException& error)
			{
				message = error.what();
			}
			EXPECT_EQ(message.substr(0, c.message.size()), c.message);
			EXPECT_EQ(constructors.GetNumFrames(), 0u);
			EXPECT_TRUE(constructors.GetKeys().empty());
			EXPECT_EQ(constructors.TryGetConstructor(1), nullptr);
			// Still attached: a later load is linked with the block.
			EXPECT_EQ(constructors.GetBlock(), &block);
			constructors.Unload();
		}
	}
}
