#pragma once
// What a functor's callable asks of the code generator: a call of its call
// function with its constant data (laid out in the module's constant area) or
// with inline data that `writer` fills when the module is finished.

#include "engine/Core/Delegate.h"

#include <cstdint>

namespace vl::event
{
	class BaseCDataEntry;
	class CDataCreationStream;
	class CDataEvaluationContext;
	class JitGenerator;
	struct ExecutionState;

	// How generated code calls a functor: its data and the state.
	using JitFunctorMember = void (*)(const void* data, const ExecutionState& state);

	namespace impl
	{
		void compileJITCallFunctor(JitGenerator& generator, JitFunctorMember member, const BaseCDataEntry& dataEntry);
		void compileJITCallFunctorInline(JitGenerator& generator, JitFunctorMember member,
										 core::Action<const CDataEvaluationContext&, char*> writer, std::uint8_t size);
		CDataCreationStream& getCDataFromJitGenerator(JitGenerator& generator);
	}
}
