#include "engine/Event/Runtime/YieldConfig.h"

#include "engine/Event/Compile/CompilationCallContext.h"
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
		const Data& yieldConfigData(const CompilationCallContext& context, const char* kind)
		{
			const BaseCommandData* data = context.GetCommandData();
			if (!data)
				throw VLRuntimeError(std::string("Node has no ") + kind + ".");
			return yieldConfigData<Data>(*data, kind);
		}

		template <class Data>
		sys::Pointer<BaseCommandData> makeYieldConfigData()
		{
			sys::Pointer<BaseCommandData> data(new Data());
			data->SetToDefault();
			return data;
		}
	}

	YieldConfigBlocking YieldConfigBlocking::Get(const CompilationCallContext& context)
	{
		return YieldConfigBlocking(yieldConfigData<BlockingCommandData>(context, "BlockingData").m_isBlocking);
	}

	YieldConfigOverwrite YieldConfigOverwrite::Get(const CompilationCallContext& context)
	{
		return YieldConfigOverwrite(yieldConfigData<OverwriteCommandData>(context, "OverwriteData").m_overwrite);
	}

	YieldConfigFull YieldConfigFull::Get(const CompilationCallContext& context)
	{
		const auto& data = yieldConfigData<BlockingOverwriteCommandData>(context, "BlockingOverwriteData");
		return YieldConfigFull(data.m_overwrite, data.m_isBlocking);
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
