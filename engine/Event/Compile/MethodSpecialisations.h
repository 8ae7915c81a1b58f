#pragma once
// The variants of script methods a compilation still has to compile: a
// method with used data is compiled once per distinct data value, keyed by
// the data's hash. Call nodes ask for the variant their data needs while
// their unit is prepared; the driver compiles each requested variant once.

#include "sdk/System/Pointer.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vl::event
{
	class BaseCommandData;
	class RuntimeInstance;
	class RuntimeMethod;

	class MethodSpecialisationSet
	{
	public:
		struct Specialisation
		{
			const RuntimeInstance* instance = nullptr;
			const RuntimeMethod* method = nullptr;
			std::uint64_t hash = 0;
			// A copy: the requesting node's data may go before the variant is compiled.
			sys::Pointer<BaseCommandData> data;
		};

		MethodSpecialisationSet() noexcept;
		// Out of line: the requests own command data, whose type is only declared here.
		~MethodSpecialisationSet();
		MethodSpecialisationSet(const MethodSpecialisationSet&) = delete;
		MethodSpecialisationSet& operator=(const MethodSpecialisationSet&) = delete;

		// Records the variant unless one of the method with the data's hash is recorded; true when it was new.
		bool Request(const RuntimeInstance& instance, const RuntimeMethod& method, const BaseCommandData& data);
		const std::vector<Specialisation>& GetRequests() const noexcept { return m_vRequests; }

	private:
		std::vector<Specialisation> m_vRequests;
	};
}
