#include "engine/Core/GameTimeExtention.h"

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "tests/engine/Core/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace vl;
using namespace vl::core;

namespace
{
	using GameTimeEntry = ReferenceAttributeEntry<game::BaseGameExtention>;

	const GameTimeEntry& attribute(std::uint8_t index)
	{
		return GameTimeExtention::GetStaticDeclaration().GetEntries()[index];
	}

	void setTimeStep(GameTimeExtention& extention, float step)
	{
		attribute(0).SetValue(extention, Variable::FromValue(step));
	}

	TEST(GameTimeExtentionTest, DeclaresTheThreeSettingsWithTheirDefaults)
	{
		const game::GameExtentionDeclaration& declaration = GameTimeExtention::GetStaticDeclaration();
		EXPECT_EQ(declaration.GetName(), u"GameTime");
		EXPECT_FALSE(declaration.SavesFiles());
		ASSERT_EQ(declaration.GetEntries().Size(), 3u);
		EXPECT_EQ(attribute(0).GetName(), u"TimeStep");
		EXPECT_EQ(attribute(1).GetName(), u"MaxUpdateDuration");
		EXPECT_EQ(attribute(2).GetName(), u"UseAlphaInterpolation");
		EXPECT_EQ(attribute(0).GetTypeId(), TypeId(VariableType::Float));
		EXPECT_EQ(attribute(1).GetTypeId(), TypeId(VariableType::Float));
		EXPECT_EQ(attribute(2).GetTypeId(), TypeId(VariableType::Bool));

		// A project without stored settings: 1/60 s, 0.2 s, interpolation on.
		const GameTimeExtention extention;
		EXPECT_TRUE(declaration.IsDefault(extention));
		EXPECT_EQ(extention.GetTimeStep(), 0.016666668f);
		EXPECT_EQ(extention.GetMaxUpdateDuration(), 0.2f);
		EXPECT_TRUE(extention.UseAlphaInterpolation());
		EXPECT_EQ(extention.GetFramesPerSecond(), 60);
		EXPECT_EQ(extention.OnSave(), "");
	}

	TEST(GameTimeExtentionTest, AttributesReachTheSettings)
	{
		GameTimeExtention extention;
		attribute(1).SetValue(extention, Variable::FromValue(0.5f));
		attribute(2).SetValue(extention, Variable::FromValue(false));
		EXPECT_EQ(extention.GetMaxUpdateDuration(), 0.5f);
		EXPECT_FALSE(extention.UseAlphaInterpolation());

		const struct
		{
			float step;
			std::uint8_t framesPerSecond;
		} cases[] = {{0.02f, 50}, {1.0f / 60.0f, 60}, {0.007f, 143}, {1.0f, 1}};
		for (const auto& entry : cases)
		{
			setTimeStep(extention, entry.step);
			EXPECT_EQ(extention.GetTimeStep(), entry.step);
			EXPECT_EQ(extention.GetFramesPerSecond(), entry.framesPerSecond) << entry.step;
		}
	}

	TEST(GameTimeExtentionTest, TimeStepNotAboveZeroIsRefusedForTheDefault)
	{
		test::modules::LogLines log;
		for (const float step : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
		{
			GameTimeExtention extention;
			setTimeStep(extention, 0.02f);
			log.Clear();
			setTimeStep(extention, step);
			EXPECT_EQ(extention.GetTimeStep(), GameTimeExtention::DEFAULT_TIMESTEP) << step;
			EXPECT_EQ(extention.GetFramesPerSecond(), 60);
			ASSERT_EQ(log.Lines().size(), 1u);
			EXPECT_EQ(log.Lines()[0].rfind("Warning: Refused time step ", 0), 0u) << log.Lines()[0];
		}
	}
}
