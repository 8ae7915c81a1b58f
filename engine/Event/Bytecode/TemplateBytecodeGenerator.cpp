#include "engine/Event/Bytecode/TemplateBytecodeGenerator.h"

namespace vl::event
{
	template class TemplateBytecodeGenerator<std::uint8_t>;
	template class TemplateBytecodeGenerator<int>;
	template class TemplateBytecodeGenerator<float>;
	template class TemplateBytecodeGenerator<bool>;
}
