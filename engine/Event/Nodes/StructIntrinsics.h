#pragma once
// The two nodes every script-visible struct type gets: "Break{Name}" splits a
// struct into one return per member (copies, or references into the input
// when its data says so) and "Create{Name}" builds one from one input per
// member. Both fold when their inputs are constant.

#include "engine/Core/TypeId.h"
#include "engine/Event/Model/CommandData.h"
#include "sdk/System/StringView.h"

namespace vl::core
{
	class StructDeclaration;
}

namespace vl::event
{
	// The break node's data: "IsReference" makes the struct input and every return a reference.
	struct BreakStructData final : CommandData<BreakStructData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		// False without data or with data of another kind.
		static bool IsReference(const BaseCommandData* data) noexcept;

		bool m_isReference;
	};

	namespace impl
	{
		// Registers the create node, then the break node, of the struct type in
		// the global scope under the category. The declaration must outlive the entries.
		void registerStructCommands(const core::StructDeclaration& declaration, core::TypeId type, sys::WStringView category);
	}
}
