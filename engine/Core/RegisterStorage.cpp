#include "engine/Core/RegisterStorage.h"

#include "sdk/System/HashMap.h"
#include "sdk/System/Vector.h"

#include <string>

namespace vl::core
{
	namespace
	{
		using RegisterFunctions = sys::HashMap<std::u16string, sys::Vector<RegisterStorage::RegisterAction, std::uint64_t>>;

		RegisterFunctions& registerFunctions()
		{
			static RegisterFunctions s_mRegisterFunctions;
			return s_mRegisterFunctions;
		}
	}

	void RegisterStorage::Register(sys::WStringView name, RegisterAction action)
	{
		RegisterFunctions& functions = registerFunctions();
		auto found = functions.find(name);
		if (found == functions.end())
			found = functions.try_emplace(name.ToString()).first;
		found->second.EmplaceBack(action);
	}

	void RegisterStorage::ExecuteRegister()
	{
		// The queue is taken out first: an action may queue further work,
		// which must not disturb the table being walked.
		RegisterFunctions running = std::move(registerFunctions());
		registerFunctions().clear();
		for (auto entry = running.begin(); entry != running.end(); entry = running.erase(entry))
		{
			auto& actions = entry->second;
			for (std::uint64_t i = 0; i < actions.Size(); ++i)
			{
				try
				{
					actions[i](entry->first);
				}
				catch (...)
				{
					// What has not run yet goes back in front of anything queued meanwhile.
					actions.Erase(0, i + 1);
					RegisterFunctions& queue = registerFunctions();
					for (auto& [name, rest] : running)
					{
						if (rest.IsEmpty())
							continue;
						auto& target = queue[name];
						rest.Insert(rest.Size(), std::move(target));
						target = std::move(rest);
					}
					throw;
				}
			}
		}
	}
}
