#include "engine/Game/DeveloperPlayerSystem.h"

#include "engine/Api/BaseEngine.h"
#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/Variable.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/SaveStateGameSystem.h"
#include "engine/Gfx/DebugPrint.h"
#include "engine/Input/Context.h"
#include "engine/Input/Module.h"
#include "engine/Input/RawState.h"
#include "sdk/File/FileSystem.h"
#include "sdk/System/Format.h"
#include "sdk/System/Pointer.h"

#include <exception>

namespace vl::game
{
	namespace
	{
		using input::Keys;

		// Seconds on screen.
		constexpr float TEXT_DURATION = 2.0f;
		constexpr gfx::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
		constexpr gfx::Color RED{1.0f, 0.0f, 0.0f, 1.0f};
		constexpr gfx::Color GREEN{0.0f, 1.0f, 0.0f, 1.0f};
		constexpr float FAST_FORWARD_SPEED = 16.0f;

		void show(std::u16string&& text, const gfx::Color& color)
		{
			gfx::debugPrint(std::move(text), true, TEXT_DURATION, color);
		}

		bool isCtrlAltHeld(const input::RawState& state) noexcept
		{
			return state.IsDown(Keys::Ctrl) && state.IsDown(Keys::Alt);
		}
	}

	DeveloperPlayerSystem::Declaration DeveloperPlayerSystem::GenerateDeclaration()
	{
		using Entry = Declaration::EntryType;
		using Inner = core::AttributeValueFunctions<core::impl::AttributePointerDirtyFunctions<DeveloperPlayerSystem, bool>>;
		Declaration::Entries entries;
		entries.EmplaceBack(u"DeveloperMode",
			Entry::AttributeTypeParam{core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(false)),
				sys::makePointer<core::AttributePolymorphicFunctions<player::BasePlayerSystem, Inner>>(
					Inner(&DeveloperPlayerSystem::m_developerMode, &DeveloperPlayerSystem::OnDeveloperModeChanged))});
		return Declaration(u"Developer", std::move(entries));
	}

	DeveloperPlayerSystem::~DeveloperPlayerSystem()
	{
		if (m_pInput)
			m_pInput->onRawInput.Unbind(core::bind<&DeveloperPlayerSystem::OnRawInput>(this));
	}

	void DeveloperPlayerSystem::OnInit(const player::PlayerContext& context)
	{
		const GameContext& game = context;
		m_pSaveStates = &SaveStateGameSystem::Get(game);
		m_pInput = &context.GetBaseContext().input->module;
		// The signal keeps one entry per handler and object.
		m_pInput->onRawInput.Bind(core::bind<&DeveloperPlayerSystem::OnRawInput>(this));
	}

	api::BaseEngine& DeveloperPlayerSystem::GetEngine() const
	{
		return *GetPlayer().GetBaseContext().engine;
	}

	void DeveloperPlayerSystem::OnDeveloperModeChanged()
	{
		if (m_developerMode)
			return;
		api::BaseEngine& engine = GetEngine();
		engine.SetTickSpeed(1.0f);
		engine.AllowModuleUpdate(true);
	}

	void DeveloperPlayerSystem::OnRawInput(const input::RawState& state)
	{
		if (state.WasPressed(Keys::D) && isCtrlAltHeld(state))
		{
			m_developerMode = !m_developerMode;
			show(sys::format(u"Developer-Mode {}.", m_developerMode ? u"enabled!" : u"disabled!"), GREEN);
		}
		if (!m_developerMode)
			return;

		if (state.WasPressed(Keys::F4))
			QuickSave();
		else if (state.WasPressed(Keys::F5))
			QuickLoad();
		else if (state.WasPressed(Keys::Oem5))
		{
			// Each further press runs exactly one more tick.
			api::BaseEngine& engine = GetEngine();
			engine.AllowModuleUpdate(false);
			engine.Step();
		}
		else if (state.WasPressed(Keys::Pause))
			GetEngine().AllowModuleUpdate(true);
	}

	void DeveloperPlayerSystem::QuickSave()
	{
		const sys::WStringView reason = m_pSaveStates->CheckCanSave();
		if (!reason.IsEmpty())
		{
			show(sys::format(u"Can't save right now: {}", reason), RED);
			return;
		}
		// A failed save is a developer's message, not the end of the game.
		try
		{
			file::createDirectory(sys::format(u"{}System", m_pSaveStates->GetSaveDirectory()));
			m_pSaveStates->SaveDirect(QUICKSAVE_FILE, false);
		}
		catch (const std::exception& error)
		{
			show(sys::format(u"Failed to create QuickSave: {}", error.what()), RED);
			return;
		}
		show(u"QuickSave created.", WHITE);
	}

	void DeveloperPlayerSystem::QuickLoad()
	{
		// A failed load is logged by the save-state system.
		if (m_pSaveStates->LoadDirect(QUICKSAVE_FILE, true))
			show(u"QuickSave loaded.", WHITE);
	}

	void DeveloperPlayerSystem::Update(float)
	{
		if (!m_developerMode)
			return;
		const input::RawState& state = m_pInput->GetRawState();
		api::BaseEngine& engine = GetEngine();
		if (state.IsDown(Keys::Tab))
		{
			m_fastForwardUsed = true;
			engine.SetTickSpeed(FAST_FORWARD_SPEED);
		}
		else if (m_fastForwardUsed || (state.IsDown(Keys::N) && isCtrlAltHeld(state)))
		{
			engine.SetUnlimitedUpdate(false);
			engine.SetTickSpeed(1.0f);
		}
	}
}
