// Whole runtime block data on arbitrary bytes: the section's sizes and flag,
// the class records, the code section with the four entry frames, then a
// table of replacement constructors as a scene carries it. The first byte
// picks the stream form (bit 0: debug). Reading may fail only with
// FileException, VLRuntimeError (a refused class) or the map-key error of an
// unknown class, and then leaves the block empty and unflagged. A block that
// was read is linked: every frame passes the verifier or the block gets no
// code; linked code is not run. The block then goes again, with its ranges.
//
// With VL_RUNTIME_BLOCK_FUZZ_SEEDS naming a folder, written blocks are put
// there first, as seeds of the corpus.

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/ReplacementConstructorContainer.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace
{
	using namespace vl;
	using namespace vl::event;

	// A table of constructors keyed by entity, without a scene behind it.
	class FuzzConstructors final : public ReplacementConstructorContainer<std::int32_t>
	{
	public:
		using ReplacementConstructorContainer::ReplacementConstructorContainer;
		sys::Generator<SourceEntry> EnumSourceEntries() const override { co_return; }
		std::u16string GetEntryName(const std::int32_t&) const override { return u"Entity"; }
	};

	RuntimeStorage& fuzzStorage()
	{
		static RuntimeStorage* storage = []
		{
			auto* made = new RuntimeStorage();
			made->AddBlock(u"Game");
			return made;
		}();
		return *storage;
	}

	IntermediateEntryFrame seedFrame(std::int32_t value)
	{
		BytecodeGenerator writer;
		writer.WritePushIntConst(value);
		writer.WritePushIntConst(3);
		writer.WriteDivInt();
		writer.WriteStoreWord(TargetLocation(ThisLocation{0}));
		writer.WriteReturn();
		writer.Fixup(BytecodeFixupStream());
		IntermediateBytecode bytecode = std::move(writer).Generate();
		return IntermediateEntryFrame(u"Seed", std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false, EntryFrameCallType::None,
			false);
	}

	std::string seedBlock(bool debug, std::uint32_t memory, std::uint32_t constructors)
	{
		std::ostringstream bytes;
		file::OutFileStream out(bytes, debug);
		out.WriteUInt(memory);
		out.WriteUInt(0);
		out.WriteByte(memory ? 1 : 0);
		out.WriteUInt(0);
		out.WriteUInt(0);
		{
			BytecodeSerializeStream code(out, false);
			seedFrame(7).Serialize(code);
			for (int frame = 0; frame < 3; ++frame)
				IntermediateEntryFrame().Serialize(code);
			code.Finish();
		}
		BytecodeSerializeStream code(out, false);
		out.WriteUInt(constructors);
		for (std::uint32_t index = 0; index < constructors; ++index)
			seedFrame(static_cast<std::int32_t>(index)).Serialize(code);
		out.WriteCustomValueCheck(constructors);
		for (std::uint32_t index = 0; index < constructors; ++index)
		{
			out.WriteInt(static_cast<std::int32_t>(10 + index));
			out.WriteUInt(index);
		}
		code.Finish();
		// The form byte, then the block.
		return std::string(1, debug ? '\x01' : '\x00') + bytes.str();
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	Registry::RegisterScope(GLOBAL_SCOPE);
	Registry::RegisterBlock(u"", u"");
	fuzzStorage();
	if (const char* folder = std::getenv("VL_RUNTIME_BLOCK_FUZZ_SEEDS"))
		for (const bool debug : {false, true})
			for (const std::uint32_t constructors : {0u, 1u, 3u})
			{
				const std::string seed = seedBlock(debug, constructors * 4, constructors);
				file::saveFile(sys::StringView(std::string(folder) + "/seed_" + (debug ? "debug_" : "plain_") + std::to_string(constructors)), sys::StringView(seed));
			}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size < 1)
		return 0;
	const bool debug = (data[0] & 1) != 0;

	RuntimeStorage& storage = fuzzStorage();
	RuntimeBlock& block = storage.AddBlock(u"Scene_F1");
	FuzzConstructors constructors(&storage);
	constructors.Attach(block);
	file::InFileStream stream(sys::StringView(reinterpret_cast<const char*>(data) + 1, size - 1), debug);
	bool read = false;
	try
	{
		block.LoadBinary(stream);
		read = true;
		constructors.LoadBinary(stream);
	}
	catch (const file::FileException&)
	{
	}
	catch (const VLRuntimeError&)
	{
	}
	catch (const std::out_of_range&)
	{
	}
	if (!read && (block.NeedsLink() || !block.GetInstances().empty()))
		std::abort();
	// The code generator's errors pass out of linking, the block left
	// without code; instructions without a machine-code template yet raise
	// std::logic_error there.
	if (read)
		try
		{
			storage.LinkBlocks();
		}
		catch (const std::logic_error&)
		{
			if (block.GetGeneratedCode())
				std::abort();
		}
	constructors.Unload();
	storage.RemoveBlock(block);
	return 0;
}
