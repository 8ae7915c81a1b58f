#include "engine/Gfx/DebugPrintPlayerSystem.h"

#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Gfx/DebugPrint.h"
#include "sdk/System/StringConversion.h"

namespace vl::gfx
{
	namespace
	{
		constexpr std::size_t MAX_MESSAGE_LENGTH = 64;
		constexpr float ERROR_DURATION = 4.0f;
		constexpr Color ERROR_COLOR{0.9f, 0.05f, 0.05f, 1.0f};
	}

	DebugPrintPlayerSystem::Declaration DebugPrintPlayerSystem::GenerateDeclaration()
	{
		return Declaration(u"DebugPrint", {});
	}

	DebugPrintPlayerSystem::~DebugPrintPlayerSystem()
	{
		const sys::BaseModuleLog::MessageLoggedAction own = core::bind<&DebugPrintPlayerSystem::OnMessageLogged>(this);
		if (m_isLogAction && sys::BaseModuleLog::onMessageLogged == own)
			sys::BaseModuleLog::onMessageLogged.Clear();
	}

	void DebugPrintPlayerSystem::OnInit(const player::PlayerContext& context)
	{
		const game::GameContext& game = context;
		const game::SaveGameExtention& settings = game::SaveGameExtention::Get(game.GetRuntime()->GetGame());
		if (!settings.IsLesserRelease(game::ReleaseStage::Demo))
			return;
		sys::BaseModuleLog::onMessageLogged = core::bind<&DebugPrintPlayerSystem::OnMessageLogged>(this);
		m_isLogAction = true;
	}

	std::u16string DebugPrintPlayerSystem::ExtractMessage(sys::StringView line)
	{
		sys::StringView message = line;
		if (const std::size_t stamp = line.Find(']'); stamp != sys::StringView::npos)
			if (const std::size_t colon = line.Find(':', stamp); colon != sys::StringView::npos)
				message = line.SubView(colon + 2 <= line.Size() ? colon + 2 : line.Size());
		// Line ends are no part of the text shown.
		while (!message.IsEmpty() && (message.Back() == '\n' || message.Back() == '\r'))
			message = message.SubView(0, message.Size() - 1);
		std::u16string text = sys::fromUtf8(message);
		if (text.size() > MAX_MESSAGE_LENGTH)
		{
			text.resize(MAX_MESSAGE_LENGTH - 3);
			text += u"...";
		}
		return text;
	}

	void DebugPrintPlayerSystem::OnMessageLogged(sys::LogContext, sys::StringView, sys::LogType type, std::string&& line)
	{
		if (type != sys::LogType::Error)
			return;
		debugPrint(ExtractMessage(line), false, ERROR_DURATION, ERROR_COLOR);
		onErrorLogged();
	}
}
