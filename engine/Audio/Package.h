#pragma once
// The audio area's package. The audio device, the emitters and the audio game
// system join it with the audio area; until then its passes register nothing.

#include "engine/Audio/Context.h"
#include "engine/Core/BasePackage.h"

namespace vl::audio
{
	class Package : public core::BasePackage
	{
	public:
		Package() noexcept = default;

		Context& GetContext() noexcept { return m_context; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext&) override {}

	private:
		Context m_context;
	};
}
