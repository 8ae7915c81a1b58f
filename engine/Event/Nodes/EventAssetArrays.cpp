// The array routines of script assets. Elements are counted references:
// copying one into an array takes a reference, removing or overwriting one
// releases it, and two elements are equal when they name the same asset.

#include "engine/Event/Model/EventAsset.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibraryImpl.h"

namespace vl::event
{
	template class ArrayIntrinsicLibrary<sys::SharedPtr<EventAsset>>;

	void registerEventAssetArrayFunctions(std::string typeName)
	{
		const core::TypeId key = core::TypeId(core::VariableType::Object, EventAsset::GetStaticType()).AsPlainType();
		ArrayIntrinsicLibrary<sys::SharedPtr<EventAsset>>::Register(key, std::move(typeName));
	}
}
