#include "engine/Event/Nodes/ArrayBytecodeGenerator.h"

#include "engine/Core/ArrayView.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/Location.h"

namespace vl::event
{
	BytecodeTypeGenerator ArrayBytecodeGenerator::ElementGenerator() const noexcept
	{
		return BytecodeTypeGenerator(*generator, elementType);
	}

	void ArrayBytecodeGenerator::WriteInitArray(const TargetVariableLocation& location) const
	{
		generator->WriteInitQword(location);
	}

	void ArrayBytecodeGenerator::WriteLoadArrayAddress(const TargetLocation& location) const
	{
		generator->WriteLoadAsRef(location);
	}

	void ArrayBytecodeGenerator::WriteLoadElement() const
	{
		ElementGenerator().WriteLoadArrayElement();
	}

	void ArrayBytecodeGenerator::WriteLoadElement(bool asReference) const
	{
		ElementGenerator().WriteLoadArrayElement(asReference);
	}

	void ArrayBytecodeGenerator::WriteLoadElementAddress() const
	{
		generator->WriteLoadArrayAsRef(elementType.SizeOf());
	}

	void ArrayBytecodeGenerator::WriteLoadLocalArray(const LocalLocation& location, bool isReference) const
	{
		if (isReference)
			generator->WriteLoadDword(TargetLocation(location));
		else
			generator->WriteLoadAsRef(TargetLocation(location));
	}

	void ArrayBytecodeGenerator::WriteLoadLocalArraySize(const LocalLocation& location, bool isReference) const
	{
		WriteLoadLocalArray(location, isReference);
		generator->WriteLoadArraySize();
	}

	void ArrayBytecodeGenerator::WriteLoadArraySize() const
	{
		generator->WriteLoadArraySize();
	}

	void ArrayBytecodeGenerator::WritePushConstant(const core::ConstArrayView& elements) const
	{
		ElementGenerator().WritePushArrayValueConstant(elements);
	}

	void ArrayBytecodeGenerator::WriteStoreArray(const TargetLocation& location, bool init) const
	{
		BytecodeTypeGenerator(*generator, GetArrayType()).WriteStoreValue(location, init);
	}

	void ArrayBytecodeGenerator::WriteStoreElement() const
	{
		ElementGenerator().WriteStoreArrayElement();
	}
}
