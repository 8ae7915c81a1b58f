#include "engine/Event/Compile/MethodSpecialisations.h"

#include "engine/Event/Model/CommandData.h"

namespace vl::event
{
	MethodSpecialisationSet::MethodSpecialisationSet() noexcept = default;
	MethodSpecialisationSet::~MethodSpecialisationSet() = default;

	bool MethodSpecialisationSet::Request(const RuntimeInstance& instance, const RuntimeMethod& method, const BaseCommandData& data)
	{
		const std::uint64_t hash = data.Hash();
		for (const Specialisation& recorded : m_vRequests)
			if (recorded.method == &method && recorded.hash == hash)
				return false;
		m_vRequests.push_back({&instance, &method, hash, data.Clone()});
		return true;
	}
}
