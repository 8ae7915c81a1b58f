#include "engine/Event/Runtime/YieldConfig.h"

#include "engine/Event/Model/CommandData.h"
#include "sdk/System/Exception.h"

namespace vl::event
{
	namespace
	{
		template <class Data>
		const Data& yieldConfigData(const BaseCommandData& data, const char* kind)
		{
			if (data.GetDynamicType() != Data::GetStaticType())
				throw VLRuntimeError(std::string("Command data is not ") + kind + ".");
			return static_cast<const Data&>(data);
		}

		template <class Data>
		sys::Pointer<BaseCommandData> makeYieldConfigData()
		{
			sys::Pointer<BaseCommandData> data(new Data());
			data->SetToDefault();
			return data;
		}
	}

	bool YieldConfigBlocking::IsYielding(const BaseCommandData& data)
	{
		return yieldConfigData<BlockingCommandData>(data, "BlockingData").m_isBlocking;
	}

	sys::Pointer<BaseCommandData> YieldConfigBlocking::MakeData()
	{
		return makeYieldConfigData<BlockingCommandData>();
	}

	sys::Pointer<BaseCommandData> YieldConfigOverwrite::MakeData()
	{
		return makeYieldConfigData<OverwriteCommandData>();
	}

	bool YieldConfigFull::IsYielding(const BaseCommandData& data)
	{
		return yieldConfigData<BlockingOverwriteCommandData>(data, "BlockingOverwriteData").m_isBlocking;
	}

	sys::Pointer<BaseCommandData> YieldConfigFull::MakeData()
	{
		return makeYieldConfigData<BlockingOverwriteCommandData>();
	}
}
