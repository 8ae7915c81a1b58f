#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Runtime/YieldConfig.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

namespace vl::event
{
	TEST(YieldConfig, CommandDataOfEachKind)
	{
		sys::Pointer<BaseCommandData> blocking = YieldConfigBlocking::MakeData();
		EXPECT_EQ(blocking->GetDeclaration().GetName(), sys::WStringView(u"BlockingData"));
		EXPECT_TRUE(YieldConfigBlocking::IsYielding(*blocking));
		static_cast<BlockingCommandData&>(*blocking).m_isBlocking = false;
		EXPECT_FALSE(YieldConfigBlocking::IsYielding(*blocking));

		sys::Pointer<BaseCommandData> full = YieldConfigFull::MakeData();
		EXPECT_EQ(full->GetDeclaration().GetName(), sys::WStringView(u"BlockingOverwriteData"));
		EXPECT_TRUE(YieldConfigFull::IsYielding(*full));
		EXPECT_FALSE(static_cast<BlockingOverwriteCommandData&>(*full).m_overwrite);

		sys::Pointer<BaseCommandData> overwrite = YieldConfigOverwrite::MakeData();
		EXPECT_EQ(overwrite->GetDeclaration().GetName(), sys::WStringView(u"OverwriteData"));
		EXPECT_TRUE(static_cast<OverwriteCommandData&>(*overwrite).m_overwrite);

		// The wrong kind of data is refused, not misread.
		EXPECT_THROW(YieldConfigBlocking::IsYielding(*full), VLRuntimeError);
		EXPECT_THROW(YieldConfigFull::IsYielding(*overwrite), VLRuntimeError);

		const YieldConfigFull config(true, false);
		EXPECT_TRUE(config.overwrite);
		EXPECT_FALSE(config.blocking);
	}
}
