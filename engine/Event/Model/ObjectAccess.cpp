#include "engine/Event/Model/ObjectAccess.h"

#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::event
{
	void CastableAccessibleObjectSupplierWrapper::OnGenerateAccess(const ObjectAccessContext& context, core::SpecificType type, bool) const
	{
		m_supplier.GenerateAccess(context, type, false);
		m_accessor.GenerateAccess(context, m_supplier.CanReturnNull(), false);
		throw VLRuntimeError(sys::format("Script objects of owner type {} cannot be cast yet: the bytecode generator has no owner casts.",
			static_cast<unsigned>(type.GetId())));
	}
}
