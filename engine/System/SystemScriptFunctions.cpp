#include "engine/System/SystemScriptFunctions.h"

#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Model/Registry.h"
#include "engine/System/Random.h"

#include <bit>
#include <cstdint>

namespace vl::sys
{
	namespace
	{
		// Scripts have signed ints: the seed's bits are taken as they are.
		void seedRandomize(std::int32_t seed)
		{
			Random::InitSeed(std::bit_cast<std::uint32_t>(seed));
		}
	}

	void registerSystemScriptFunctions()
	{
		constexpr WStringView category = u"Application\\System";
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<false>(&seedRandomize, u"SeedRandomize(seed)"), category);
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<true>(&Random::Int, u"RandomInt(min, max)"), category);
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<true>(&Random::Float, u"RandomFloat(min, max)"), category);
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<true>(&Random::Boolean, u"RandomBool"), category);
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<true>(&Random::Chance, u"RandomChance"), category);
	}
}
