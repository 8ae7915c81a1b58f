#pragma once
// Intrinsic nodes: entries compiled by their own compile operation instead of
// a native call. The yielding kind (waits, skipping a frame) may suspend the
// script and compiles through the yield scheme with its four callbacks.

#include "engine/Event/CompileYield.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::event
{
	class YieldIntrinsicRegistryEntry final : public RegistryEntry
	{
	public:
		// Marked as an intrinsic that may always yield; the watched slot is none.
		YieldIntrinsicRegistryEntry(TargetType targetType, Declaration declaration, const YieldCallbacks& callbacks,
			sys::StringView functor = {}) noexcept
			: RegistryEntry(targetType, std::move(declaration), NO_WATCHED_SLOT, false), m_callbacks(callbacks), m_functor(functor)
		{
			MarkAsIntrinsic();
			MarkCanYield(true);
		}

		// Writes the node's code.
		void Compile(CompilationCallContext& context) const;

		bool CanAdd(const UnitContext&) const override { return true; }
		void CheckIsValidAt(ValidityContext&) const override {}

		// The functor symbol the node's code calls (empty for none).
		sys::StringView GetFunctor() const noexcept { return m_functor; }

	private:
		Declaration GenerateDeclaration() const override { return GetDeclaration(); }
		void OnCompile(CompilationContext& context) const override;

		YieldCallbacks m_callbacks;
		sys::StringView m_functor;
	};
}
