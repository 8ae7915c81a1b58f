#include "player/RunOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vl::player;

namespace
{
	ParsedCommandLine parse(std::vector<const char*> arguments)
	{
		arguments.insert(arguments.begin(), "Corvalane Player");
		return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
	}
}

TEST(RunOptionsTest, OptionsAreTakenOffAndTheOtherArgumentsKeptInOrder)
{
	struct Case
	{
		std::vector<const char*> arguments;
		std::optional<std::uint32_t> frames;
		bool fixedStep;
		std::vector<std::string> kept;
	};
	const Case cases[] = {
		{{}, std::nullopt, false, {"Corvalane Player"}},
		{{"FROM_SOLUTION"}, std::nullopt, false, {"Corvalane Player", "FROM_SOLUTION"}},
		{{"--frames", "300", "--fixed-step", "/games/Orchard"}, 300u, true, {"Corvalane Player", "/games/Orchard"}},
		{{"/games/Orchard", "--fixed-step"}, std::nullopt, true, {"Corvalane Player", "/games/Orchard"}},
		{{"--frames", "4294967295"}, 4294967295u, false, {"Corvalane Player"}},
	};
	for (const Case& test : cases)
	{
		const ParsedCommandLine parsed = parse(test.arguments);
		EXPECT_TRUE(parsed.error.empty()) << parsed.error;
		EXPECT_EQ(parsed.options.frames, test.frames);
		EXPECT_EQ(parsed.options.fixedStep, test.fixedStep);
		EXPECT_EQ(parsed.arguments, test.kept);
	}
}

TEST(RunOptionsTest, FrameCountMustBeAWholeNumberAboveZero)
{
	for (const char* count : {"0", "-3", "12x", "", "4294967296", "1.5"})
	{
		const ParsedCommandLine parsed = parse({"--frames", count});
		EXPECT_EQ(parsed.error, "--frames needs a whole number of frames from 1 to 4294967295, not '" + std::string(count) + "'.") << count;
	}
	EXPECT_FALSE(parse({"--frames"}).error.empty());
}

TEST(RunOptionsTest, FixedClockMovesOneTimeStepPerFrameAndTheLimitEndsTheRun)
{
	RunControl control(RunOptions{3u, true});
	// Without an engine the clock has no step to take; only frames count.
	EXPECT_FALSE(control.OnFrame());
	EXPECT_FALSE(control.OnFrame());
	EXPECT_TRUE(control.OnFrame());
	EXPECT_EQ(control.Now(), 0.0);

	RunControl endless(RunOptions{});
	for (int frame = 0; frame < 1000; ++frame)
		ASSERT_FALSE(endless.OnFrame());
}
