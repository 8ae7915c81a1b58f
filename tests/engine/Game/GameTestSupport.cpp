#include "tests/engine/Game/GameTestSupport.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/Variable.h"
#include "engine/Math/MathTypes.h"
#include "platform/window/MessageBox.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/StringConversion.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vl::test::game
{
	namespace
	{
		using Entry = vl::game::GameExtentionDeclaration::EntryType;

		template <class V>
		Entry::AttributeTypeParam attribute(core::Variable&& defaultValue, V NotesExtention::* member)
		{
			using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<NotesExtention, V>>;
			return {core::BaseAttributeEntry::TypeParam(std::move(defaultValue)),
				sys::makePointer<core::AttributePolymorphicFunctions<vl::game::BaseGameExtention, Inner>>(Inner(member))};
		}

		// Before main: the first game made reads the Documents folder, once per process.
		const bool s_documentsRedirected = []
		{
			fs::create_directories(documentsFolder());
			::setenv("XDG_DOCUMENTS_DIR", documentsFolder().c_str(), 1);
			return true;
		}();

		std::vector<std::string> s_boxes;
	}

	const fs::path& runFolder()
	{
		static const TempDir folder;
		return folder.Path();
	}

	fs::path documentsFolder()
	{
		return runFolder() / "Documents";
	}

	fs::path newFolder(const std::string& hint)
	{
		static int count = 0;
		const fs::path folder = runFolder() / (hint + "_" + std::to_string(++count));
		fs::create_directories(folder);
		return folder;
	}

	std::vector<std::string>& events()
	{
		static std::vector<std::string> list;
		return list;
	}

	vl::game::GameExtentionDeclaration NotesExtention::GenerateDeclaration()
	{
		math::registerMathTypes();
		vl::game::GameExtentionDeclaration::Entries entries;
		entries.EmplaceBack(u"Title", attribute(core::Variable::FromValue(core::String(u"Untitled")), &NotesExtention::m_title));
		entries.EmplaceBack(u"Area", attribute(core::Variable::FromValue(math::Rect<int>{}), &NotesExtention::m_area));
		entries.EmplaceBack(u"Width", attribute(core::Variable::FromValue(std::int32_t(7)), &NotesExtention::m_width));
		return vl::game::GameExtentionDeclaration(u"Notes", std::move(entries), true);
	}

	void NotesExtention::RegisterWith(const core::BaseContext& context)
	{
		Register(context, false);
	}

	void NotesExtention::OnNew()
	{
		events().push_back("Notes OnNew");
	}

	void NotesExtention::OnPreLoad()
	{
		events().push_back("Notes OnPreLoad");
	}

	void NotesExtention::OnLoad(sys::StringView text)
	{
		m_text = text.ToString();
		events().push_back("Notes OnLoad '" + m_text + "'");
	}

	void NotesExtention::OnPreLoadBinary(file::InFileStream& stream)
	{
		m_binary = stream.ReadString();
	}

	void NotesExtention::OnLoadBinary(file::InFileStream& stream)
	{
		m_binary += stream.ReadString();
	}

	void NotesExtention::OnPostLoadBinary(file::InFileStream& stream)
	{
		m_binary += stream.ReadString();
		events().push_back("Notes OnPostLoadBinary '" + m_binary + "'");
	}

	void NotesExtention::OnPreSaveBinary(file::OutFileStream& stream, core::BuildTarget) const
	{
		stream.WriteString("pre:");
	}

	void NotesExtention::OnSaveBinary(file::OutFileStream& stream, core::BuildTarget) const
	{
		stream.WriteString(m_text);
	}

	void NotesExtention::OnPostSaveBinary(file::OutFileStream& stream, core::BuildTarget) const
	{
		stream.WriteString(":post");
	}

	vl::game::BaseGameExtention& extention(const vl::game::Game& game, sys::WStringView name)
	{
		for (const sys::Pointer<vl::game::BaseGameExtention>& candidate : game.GetExtentions())
			if (candidate->GetDeclaration().GetName() == name)
				return *candidate;
		ADD_FAILURE() << "no extension " << sys::toUtf8(name);
		throw std::runtime_error("missing extension");
	}

	void expectSameAttributes(const vl::game::Game& expected, const vl::game::Game& actual)
	{
		ASSERT_EQ(expected.GetExtentions().Size(), actual.GetExtentions().Size());
		for (const sys::Pointer<vl::game::BaseGameExtention>& wanted : expected.GetExtentions())
		{
			const vl::game::GameExtentionDeclaration& declaration = wanted->GetDeclaration();
			const vl::game::BaseGameExtention& found = extention(actual, declaration.GetName());
			for (const Entry& entry : declaration.GetEntries())
				EXPECT_TRUE(entry.AreEqual(*wanted, found))
					<< sys::toUtf8(declaration.GetName()) << "." << sys::toUtf8(entry.GetName());
		}
	}

	MessageBoxes::MessageBoxes()
	{
		s_boxes.clear();
		platform::setMessageBoxLogCallback([](std::string_view caption, std::string_view text, std::uint32_t)
			{ s_boxes.push_back(std::string(caption) + "|" + std::string(text)); });
	}

	MessageBoxes::~MessageBoxes()
	{
		platform::setMessageBoxLogCallback(nullptr);
	}

	const std::vector<std::string>& MessageBoxes::Shown() const
	{
		return s_boxes;
	}
}
