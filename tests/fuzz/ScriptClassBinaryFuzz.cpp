// The built form of script classes on arbitrary bytes. The first byte picks
// the stream form (bit 0: debug), whether the class has an owner type (bit 1)
// and the reader (bits 2-4): 0 the class record, read into a fresh class;
// 1-5 one of the records the class readers share (in-delegate arguments, an
// attribute list, attribute pin values with the connected pins of bits 5-7,
// command data values, a watched attribute). One method decorator and one
// command data kind are registered, as a game registers its own. Reading may
// fail only with FileException; a class that was read is written again.
//
// With VL_SCRIPT_CLASS_FUZZ_SEEDS naming a folder, classes written by the
// writer are put there first, as seeds of the corpus.

#include "engine/Asset2/Asset.h"
#include "engine/Core/NodeGraph.h"
#include "engine/Event/Bytecode/AttributeList.h"
#include "engine/Core/String.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/ObjectAccess.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"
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

	const core::SpecificType FUZZ_OWNER(12);

	class FuzzClassAsset final : public asset2::BaseAsset
	{
	public:
		FuzzClassAsset() : BaseAsset(core::NO_SPECIFIC_TYPE)
		{
			GetAssetData().Setup(u"FuzzClass", u"FuzzClass.event", u"Game\\Scripts\\FuzzClass.event");
			SetUID(0x5C);
		}
		const asset2::AssetDeclaration& GetDeclaration() const override { throw std::logic_error("no declaration"); }
	};

	class FuzzDecorator final : public IMethodDecorator
	{
	};

	// The class keeps its asset counted and deletes it with itself.
	sys::Pointer<Instance> makeFuzzClass(bool owner)
	{
		return Instance::Create(*new FuzzClassAsset(), owner ? FUZZ_OWNER : core::SpecificType(core::NO_SPECIFIC_TYPE));
	}

	// A class with members of every kind, in the form the writer writes it.
	std::string seedClass(bool debug, bool owner)
	{
		sys::Pointer<Instance> instance = makeFuzzClass(owner);
		Variable& health = instance->AddVariable(sys::Pointer<Variable>(new Variable(u"Health", core::Variable::FromValue(std::int32_t(7)),
			Visibility::Private, *instance)));
		health.SetStatic(!owner);
		Method& method = instance->AddMethod(u"Step", false, owner ? MethodType::Default : MethodType::Static, 0);
		method.AddReturnValue(u"Done", core::TypeId(core::VariableType::Bool));
		method.AddLocalVariable(u"Counter", core::TypeId(core::VariableType::Int));
		method.SetDecorator(&Registry::GetDecorator(u"FuzzDecorated"));
		method.SetUsedData(&CommandDataRegistry::GetDeclaration(u"BlockingData"));
		Macro& macro = instance->AddMacro(u"Twice", 0, MacroType::Static);
		macro.AddInput(u"In");
		macro.AddOutput(u"Out");
		macro.AddReturnValue(u"Value", core::TypeId(core::VariableType::String), true);
		instance->AddCustomTrigger(u"OnHit", true, true);
		instance->AddDelegate(u"Changed", false);

		std::ostringstream bytes;
		bytes.put(char((debug ? 1 : 0) | (owner ? 2 : 0)));
		file::OutFileStream stream(bytes, debug);
		IO().SaveDataBinary(stream, *instance);
		return bytes.str();
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	Registry::RegisterScope(GLOBAL_SCOPE);
	Registry::RegisterBlock(u"", u"");
	Registry::RegisterBlock(u"Game", u"");
	BlockingCommandData::Register();
	Registry::RegisterDecorator(u"FuzzDecorated", sys::Pointer<IMethodDecorator>(new FuzzDecorator()));
	if (const char* folder = std::getenv("VL_SCRIPT_CLASS_FUZZ_SEEDS"))
		for (const bool debug : {false, true})
			for (const bool owner : {false, true})
			{
				const std::string name = std::string(folder) + "/seed_" + (debug ? "debug_" : "plain_") + (owner ? "owner" : "free");
				file::saveFile(sys::StringView(name), sys::StringView(seedClass(debug, owner)));
			}
	return 0;
}

namespace
{
	// One shared record reader on the stream; FileException is its only refusal.
	void readFuzzRecord(unsigned reader, unsigned connected, file::InFileStream& stream)
	{
		switch (reader)
		{
		case 1:
			(void)impl::readDelegateArguments(stream);
			return;
		case 2:
			(void)readAttributeList(stream, (connected & 1) != 0);
			return;
		case 3:
		{
			core::InputTarget targets[3];
			for (unsigned pin = 0; pin < 3; ++pin)
				if (connected & (1u << pin))
					targets[pin] = core::InputTarget(pin, 0);
			(void)impl::readInputPinValues(stream, {targets, 3});
			return;
		}
		case 4:
		{
			BlockingCommandData data;
			impl::readCommandDataValues(data, BlockingCommandData::GetStaticDeclaration(), stream);
			return;
		}
		case 5:
		{
			const impl::WatchedAttribute watched = impl::readWatchedAttribute(stream);
			(void)impl::answerWatchedAttribute(0, watched, 0);
			return;
		}
		default:
			return;
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size == 0)
		return 0;
	const bool debug = (data[0] & 1) != 0;
	const bool owner = (data[0] & 2) != 0;
	const unsigned reader = (data[0] >> 2) & 7u;
	const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
	if (reader != 0)
	{
		file::InFileStream stream(bytes, debug);
		try
		{
			readFuzzRecord(reader, data[0] >> 5, stream);
		}
		catch (const file::FileException&)
		{
		}
		return 0;
	}
	sys::Pointer<Instance> instance = makeFuzzClass(owner);
	IO io;
	file::InFileStream stream(bytes, debug);
	try
	{
		io.LoadDataBinary(*instance, stream);
	}
	catch (const file::FileException&)
	{
		return 0;
	}
	std::ostringstream written;
	file::OutFileStream out(written, debug);
	try
	{
		io.SaveDataBinary(out, *instance);
	}
	catch (const VLBuildError&)
	{
		// Values that cannot go into a build (invalid objects) are refused by the writer.
	}
	return 0;
}
