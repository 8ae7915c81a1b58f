#include "engine/Core/GameTimeExtention.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/Log.h"
#include "engine/Core/Variable.h"
#include "sdk/System/Pointer.h"

#include <cmath>

namespace vl::core
{
	namespace
	{
		using Entry = ReferenceAttributeEntry<game::BaseGameExtention>;

		// Functions over a member of GameTimeExtention, applied to the extension as its base.
		template <class Policy, class... Args>
		Entry::AttributeTypeParam attribute(Variable&& defaultValue, Args... args)
		{
			using Inner = AttributeValueFunctions<Policy>;
			return {BaseAttributeEntry::TypeParam(std::move(defaultValue)),
				sys::makePointer<AttributePolymorphicFunctions<game::BaseGameExtention, Inner>>(Inner(args...))};
		}
	}

	std::uint8_t GameTimeExtention::GetFramesPerSecond() const noexcept
	{
		return static_cast<std::uint8_t>(static_cast<std::int64_t>(std::ceil(1.0f / m_timeStep)));
	}

	game::GameExtentionDeclaration GameTimeExtention::GenerateDeclaration()
	{
		game::GameExtentionDeclaration::Entries entries;
		entries.EmplaceBack(u"TimeStep",
			attribute<impl::AttributePointerDirtyFunctions<GameTimeExtention, float>>(
				Variable::FromValue(DEFAULT_TIMESTEP), &GameTimeExtention::m_timeStep, &GameTimeExtention::OnTimeStepChanged));
		entries.EmplaceBack(u"MaxUpdateDuration",
			attribute<impl::AttributePointerFunctions<GameTimeExtention, float>>(
				Variable::FromValue(DEFAULT_MAX_UPDATEDURATION), &GameTimeExtention::m_maxUpdateDuration));
		entries.EmplaceBack(u"UseAlphaInterpolation",
			attribute<impl::AttributePointerFunctions<GameTimeExtention, bool>>(
				Variable::FromValue(DEFAULT_USE_ALPHAINTERPOLATION), &GameTimeExtention::m_useAlphaInterpolation));
		return game::GameExtentionDeclaration(u"GameTime", std::move(entries), false);
	}

	void GameTimeExtention::OnTimeStepChanged()
	{
		// Also catches NaN, which compares false with everything.
		if (m_timeStep > 0.0f)
			return;
		Log::Warning(nullptr, "Refused time step {} for the game time: it must be above 0. Keeping {}.", m_timeStep, DEFAULT_TIMESTEP);
		m_timeStep = DEFAULT_TIMESTEP;
	}
}
