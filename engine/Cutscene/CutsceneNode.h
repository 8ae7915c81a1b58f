#pragma once
// One node of a cutscene's graph in its stored and edited form: the kind it
// is (its declaration, owned by the node registry), its custom name and its
// output connections. Attribute values, bindings and actor mappings join it
// with cutscene files.

#include "engine/Core/NodeGraph.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::cutscene
{
	struct CutsceneNodeDeclaration;

	enum class PinType : std::uint8_t
	{
		Output = 0,
		// The single input pin of kinds that have one.
		Input = 1,
		None = 2,
	};

	class CutsceneNode final : public core::BaseNode
	{
	public:
		// The declaration outlives the node.
		explicit CutsceneNode(const CutsceneNodeDeclaration& declaration) noexcept : m_pDeclaration(&declaration) {}

		const CutsceneNodeDeclaration& GetDeclaration() const noexcept { return *m_pDeclaration; }
		sys::WStringView GetNodeName() const noexcept;
		bool HasInput() const noexcept;

		// Meaningful only for kinds with a custom name.
		sys::WStringView GetCustomName() const noexcept { return m_customName; }
		void SetCustomName(std::u16string name) noexcept { m_customName = std::move(name); }

		sys::ArrayView<const core::InputTarget, std::uint8_t> GetOutputs() const noexcept { return m_vOutputs; }
		// The input pin counts once when the kind has one; every other kind
		// of pin counts the outputs.
		std::uint8_t GetNumConnections(PinType type) const noexcept;

	private:
		sys::Vector<core::InputTarget, std::uint8_t> m_vOutputs;
		const CutsceneNodeDeclaration* m_pDeclaration;
		std::u16string m_customName;
	};
}
