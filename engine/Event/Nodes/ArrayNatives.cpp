// The array routines of the eight base element types and their tables.

#include "engine/Core/String.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibraryImpl.h"
#include "engine/Event/Nodes/ArrayNodeEntries.h"
#include "engine/Event/Nodes/ForEachLoopData.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	template class ArrayIntrinsicLibrary<std::int32_t>;
	template class ArrayIntrinsicLibrary<float>;
	template class ArrayIntrinsicLibrary<std::uint8_t>;
	template class ArrayIntrinsicLibrary<bool>;
	template class ArrayIntrinsicLibrary<core::String>;
	template class ArrayIntrinsicLibrary<void*>;
	template class ArrayIntrinsicLibrary<std::uint64_t>;
	template class ArrayIntrinsicLibrary<uint128_t>;

	namespace
	{
		// A value type's key, registered under the type registry's name of it.
		template <class T>
		void registerBaseValueArrays(core::VariableType kind)
		{
			const core::TypeId key(kind);
			ArrayIntrinsicLibrary<T>::Register(key, sys::toUtf8(key.ToString()));
		}
	}

	std::unordered_map<core::TypeId, BaseArrayInstrinsicLibrary::Functions, BaseArrayInstrinsicLibrary::KeyHash>& BaseArrayInstrinsicLibrary::Tables()
	{
		static std::unordered_map<core::TypeId, Functions, KeyHash> s_mFunctions;
		return s_mFunctions;
	}

	core::TypeId BaseArrayInstrinsicLibrary::GetFunctionsKey(core::TypeId elementType)
	{
		using core::TypeId;
		using core::VariableType;
		switch (elementType.GetType())
		{
		case VariableType::Enum:
			return TypeId(elementType.SizeOf() == 1 ? VariableType::Byte : VariableType::Int);
		case VariableType::Object:
			if (ObjectBytecodeRegistry::IsRefCountable(elementType.GetId()))
				return elementType.AsPlainType();
			return TypeId(VariableType::Object);
		case VariableType::Struct:
			if (!StructBytecodeRegistry::CanStoreOnStack(elementType.GetId()))
				return elementType;
			switch (StructBytecodeRegistry::GetStructSize(elementType.GetId()))
			{
			case 1:
				return TypeId(VariableType::Byte);
			case 4:
				return TypeId(VariableType::Int);
			case 8:
				return TypeId(VariableType::Int, 1);
			default:
				return TypeId(VariableType::Int, 2);
			}
		default:
			return elementType;
		}
	}

	const BaseArrayInstrinsicLibrary::Functions* BaseArrayInstrinsicLibrary::GetFunctions(core::TypeId elementType)
	{
		const auto found = Tables().find(GetFunctionsKey(elementType));
		return found == Tables().end() ? nullptr : &found->second;
	}

	bool BaseArrayInstrinsicLibrary::InsertFunctions(core::TypeId elementType, const Functions& functions)
	{
		return Tables().try_emplace(elementType, functions).second;
	}

	void BaseArrayInstrinsicLibrary::RegisterBaseTypes()
	{
		static const bool registered = []
		{
			ForEachLoopData::Register();
			registerBaseValueArrays<std::int32_t>(core::VariableType::Int);
			registerBaseValueArrays<float>(core::VariableType::Float);
			registerBaseValueArrays<std::uint8_t>(core::VariableType::Byte);
			registerBaseValueArrays<bool>(core::VariableType::Bool);
			registerBaseValueArrays<core::String>(core::VariableType::String);
			ArrayIntrinsicLibrary<void*>::Register(core::TypeId(core::VariableType::Object), "Object");
			ArrayIntrinsicLibrary<std::uint64_t>::Register(core::TypeId(core::VariableType::Int, 1), "Dword");
			ArrayIntrinsicLibrary<uint128_t>::Register(core::TypeId(core::VariableType::Int, 2), "Qword");
			return true;
		}();
		(void)registered;
	}

	void registerArrayIntrinsics()
	{
		static const bool libraryRegistered = (BaseArrayInstrinsicLibrary::RegisterBaseTypes(), true);
		(void)libraryRegistered;
		// An engine's shutdown clears the script registry; the next set-up files the nodes again
		// (the symbols they name stay registered).
		if (!Registry::GetEntry(GLOBAL_SCOPE, u"ClearArray"))
			impl::registerArrayNodes();
	}
}
