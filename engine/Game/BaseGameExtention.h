#pragma once
// Project-wide game extensions: every engine area and plug-in attaches its
// project settings and data to the game as one extension object per
// registered type. The project creates, loads and saves them; the typed
// template in GameExtention.h gives each type its index and declaration.

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/BuildTarget.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::game
{
	class Game;
	class GameExtentionDeclaration;

	class BaseGameExtention
	{
	public:
		static constexpr std::uint8_t NoGameOrder = 255;

		virtual const GameExtentionDeclaration& GetDeclaration() const = 0;
		virtual std::uint8_t GetDynamicType() const noexcept = 0;
		virtual ~BaseGameExtention() = 0;

		// Called once, right after creation.
		virtual void SetGame(const Game& game);
		// The project holds no data for this extension.
		virtual void OnNew() = 0;
		// Called on every extension that has data before any of them gets OnLoad.
		virtual void OnPreLoad();
		// The text of the extension's own file; empty for one that keeps no file.
		virtual void OnLoad(sys::StringView text) = 0;
		virtual void OnPreLoadBinary(file::InFileStream& stream);
		virtual void OnLoadBinary(file::InFileStream& stream) = 0;
		virtual void OnPostLoadBinary(file::InFileStream& stream);
		// Called when the game is destroyed.
		virtual void OnUnload() = 0;
		// The text of the extension's own file.
		virtual std::string OnSave() const = 0;
		virtual void OnPreSaveBinary(file::OutFileStream& stream, core::BuildTarget target) const;
		virtual void OnSaveBinary(file::OutFileStream& stream, core::BuildTarget target) const = 0;
		virtual void OnPostSaveBinary(file::OutFileStream& stream, core::BuildTarget target) const;

		// The position in the game's order of creation; NoGameOrder until the game takes the extension.
		std::uint8_t GetGameOrder() const noexcept { return m_gameOrder; }
		void SetGameOrder(std::uint8_t order) noexcept { m_gameOrder = order; }

	protected:
		BaseGameExtention() noexcept = default;
		BaseGameExtention(const BaseGameExtention&) noexcept = default;
		BaseGameExtention& operator=(const BaseGameExtention&) noexcept = default;

	private:
		std::uint8_t m_gameOrder = NoGameOrder;
	};

	// Names a game extension type and lists its settings (attributes), which the
	// project stores under the name. SavesFiles: the extension keeps a file of
	// its own, named after the declaration.
	class GameExtentionDeclaration : public core::BaseReferenceDeclaration<core::ReferenceAttributeEntry<BaseGameExtention>>
	{
	public:
		GameExtentionDeclaration(std::u16string name, Entries entries, bool savesFiles) noexcept
			: BaseReferenceDeclaration(std::move(name), std::move(entries)), m_savesFiles(savesFiles)
		{
		}

		bool SavesFiles() const noexcept { return m_savesFiles; }

	private:
		bool m_savesFiles;
	};
}
