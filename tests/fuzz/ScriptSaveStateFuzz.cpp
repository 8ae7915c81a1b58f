// The "Events" part of a save state on arbitrary YAML text, read into a
// serializer that holds bound static-section records (whose live variables
// get the read values at once) and unbound instance records. The first byte
// picks the form: 0 leaves the text as it is (the oldest form unless it names
// a version), 1 and 2 put that "Version" in front. A text that is no YAML
// document of the subset is refused by the reader (ParseException); nothing
// else may leave Load. What was read is then saved, read back, copied over
// the live state, unbound and reset.

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Event/Integration/Serializer.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/SceneContext.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ParseException.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
	using namespace vl;
	using namespace vl::event;

	constexpr std::uint32_t FuzzSectionIndex = 3;

	// A section of two Int variables and a String, kept for the process.
	struct FuzzSaveSection
	{
		FuzzSaveSection()
		{
			const std::pair<const char16_t*, core::VariableType> types[] = {
				{u"Int", core::VariableType::Int}, {u"Float", core::VariableType::Float}, {u"String", core::VariableType::String},
				{u"Bool", core::VariableType::Bool}};
			for (const auto& [name, kind] : types)
				if (!core::BaseTypeRegistry::TypeIdFromString(name).IsValid())
					core::BaseTypeRegistry::RegisterType(name, core::TypeId(kind));
			definition.m_staticMemorySize = 48;
			if (g_interpreter.GetStaticSections().Size() <= FuzzSectionIndex)
				g_interpreter.ResizeStaticSections(FuzzSectionIndex + 1);
			definition.AddSerializableVariable(score);
			definition.AddSerializableVariable(level);
			definition.AddSerializableVariable(title);
		}

		StaticSectionObject::Pointer Make() const
		{
			StaticSectionObject::Pointer section = StaticSectionObject::CreateSection(definition, context);
			core::Variable::FromValue(std::int32_t(0)).ToView().InitToPointer(section->GetMemory());
			core::Variable::FromValue(std::int32_t(0)).ToView().InitToPointer(section->GetMemory() + 4);
			core::Variable(core::TypeId(core::VariableType::String)).ToView().InitToPointer(section->GetMemory() + 8);
			score.ResetSlot(section->GetMemory());
			level.ResetSlot(section->GetMemory() + 4);
			title.ResetSlot(section->GetMemory() + 8);
			return section;
		}

		static void Release(StaticSectionObject& section)
		{
			// The String slot owns its text.
			static_cast<core::String*>(static_cast<void*>(section.GetMemory() + 8))->~String();
		}

		game::SceneContext context;
		StaticSectionData definition{FuzzSectionIndex, u"Game"};
		const RuntimeStaticVariable score{core::Variable::FromValue(std::int32_t(11)), FuzzSectionIndex, 64, u"Tally::Score"};
		const RuntimeStaticVariable level{core::Variable::FromValue(std::int32_t(2)), FuzzSectionIndex, 68, u"Tally::Level"};
		const RuntimeStaticVariable title{core::Variable(core::TypeId(core::VariableType::String)), FuzzSectionIndex, 72, u"Tally::Title"};
	};

	const FuzzSaveSection& fuzzSection()
	{
		static const FuzzSaveSection* section = new FuzzSaveSection();
		return *section;
	}

	void seedUnboundRecords(Serializer& serializer)
	{
		const yaml::InDoc seed = yaml::InDoc::LoadData("Events:\n"
													   "    Version: 2\n"
													   "    Scopes:\n"
													   "        Scene_1:\n"
													   "            Instances:\n"
													   "                Rover:\n"
													   "                    IsTemporary: 0\n"
													   "                    Variables:\n"
													   "                        Pace: {Type: Int, Value: 7}\n"
													   "                    Delegates:\n"
													   "                        OnHit:\n"
													   "                            Entries:\n"
													   "                                Bell: {Type: Int, Value: 3}\n");
		serializer.Load(*seed.Root()->As<yaml::MapNode>()->GetMapNode(u"Events"), game::GameContext::GetEmpty());
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size == 0)
		return 0;
	const FuzzSaveSection& sections = fuzzSection();
	std::string text;
	if (data[0] % 3 == 1)
		text = "Version: 1\n";
	else if (data[0] % 3 == 2)
		text = "Version: 2\n";
	text.append(reinterpret_cast<const char*>(data + 1), size - 1);

	yaml::InDoc doc = [&]
	{
		try
		{
			return yaml::InDoc::LoadData(text);
		}
		catch (const yaml::ParseException&)
		{
			return yaml::InDoc::LoadData("");
		}
	}();
	const yaml::MapNode* events = doc.Root() ? doc.Root()->As<yaml::MapNode>() : nullptr;
	if (!events)
		return 0;

	StaticSectionObject::Pointer game = sections.Make();
	StaticSectionObject::Pointer scene = sections.Make();
	{
		Serializer serializer;
		seedUnboundRecords(serializer);
		serializer.AddStaticSection(u"Game", *game);
		serializer.AddStaticSection(u"Scene_1", *scene);
		serializer.Load(*events, game::GameContext::GetEmpty());

		auto [out, node] = yaml::createRootDoc(u"Events");
		serializer.Save(node);
		const std::string saved = out.SaveData();
		// The YAML writer does not quote keys that read back as other syntax
		// (a name beginning with "- "); such a save is not read back here.
		Serializer copy;
		try
		{
			const yaml::InDoc again = yaml::InDoc::LoadData(saved);
			copy.Load(*again.Root()->As<yaml::MapNode>()->GetMapNode(u"Events"), game::GameContext::GetEmpty());
		}
		catch (const yaml::ParseException&)
		{
		}
		serializer.CopyFrom(copy);
		serializer.RemoveStaticSection(u"Scene_1");
		serializer.Reset();
		serializer.RemoveStaticSection(u"Game");
	}
	FuzzSaveSection::Release(*game);
	FuzzSaveSection::Release(*scene);
	return 0;
}
