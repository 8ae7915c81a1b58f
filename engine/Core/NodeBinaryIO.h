#pragma once
// The binary reader and writer frame of a graph kind, the built form of a
// unit beside the YAML form of NodeIO. It writes what every graph shares and
// calls the graph kind at fixed points for what is its own:
//
//     unit UID (uint32), node count (uint32)
//     per node: declaration name (wide string), the kind's node record
//               (OnStoreNodeBinary), node UID (uint32)
//     when there are nodes, per node: check record of its UID, then per
//               connection-owning pin kind its input targets (an array of
//               8-byte targets, as writeInputTargets writes them) and the kind's pin record (OnWriteInputPinsBinary)
//     per node: check record of its UID, the kind's trailing node record
//     the kind's unit record
//
// Which nodes are written is the graph kind's choice (OnQueryNodesToBuild).
// Reading creates every node through the graph kind before any connection
// is read. It neither validates connections nor resolves types: the stored
// state is taken as it was built. Of two nodes with one UID the first is
// kept. A node that cannot be created, or data that ends early or does not match throws
// vl::file::FileException (the check records only exist in debug streams).
//
// Unit and Node offer what NodeIO asks of them.

#include "engine/Core/NodeGraph.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Format.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl::core
{
	template <class Unit, class Declaration>
	class NodeBinaryIO
	{
	public:
		// Named apart from NodeIO's, so that a graph kind can derive from both.
		using BinaryNode = typename Unit::Node;
		using BinaryPinType = typename Unit::PinType;
		using BinaryTargets = sys::Vector<InputTarget, std::uint8_t>;

		// The connection-owning pin kinds in the order they are written.
		static constexpr BinaryPinType BINARY_CONNECTION_KINDS[] = {BinaryPinType(0), BinaryPinType(2), BinaryPinType(5)};

		NodeBinaryIO() = default;
		NodeBinaryIO(const NodeBinaryIO&) = delete;
		NodeBinaryIO& operator=(const NodeBinaryIO&) = delete;
		virtual ~NodeBinaryIO() = default;

		void SaveUnitBinary(const Unit& unit, file::OutFileStream& stream) const
		{
			const std::vector<const BinaryNode*> nodes = OnQueryNodesToBuild(unit);
			stream.WriteUInt(unit.GetUID());
			stream.WriteUInt(static_cast<std::uint32_t>(nodes.size()));
			for (const BinaryNode* node : nodes)
			{
				stream.WriteWideStringView(node->GetName());
				OnStoreNodeBinary(*node, stream);
				stream.WriteUInt(node->GetUID());
			}
			for (const BinaryNode* node : nodes)
			{
				stream.WriteCustomValueCheck(node->GetUID());
				for (BinaryPinType kind : BINARY_CONNECTION_KINDS)
				{
					const sys::ArrayView<const InputTarget, std::uint8_t> targets = node->GetConnections(kind);
					writeInputTargets(stream, targets);
					OnWriteInputPinsBinary(*node, kind, targets, stream);
				}
			}
			for (const BinaryNode* node : nodes)
			{
				stream.WriteCustomValueCheck(node->GetUID());
				OnSaveNodeBinary(*node, stream);
			}
			OnSaveUnitBinary(unit, stream);
		}

		// Into an empty unit. A node that cannot be made here fails the read:
		// its records cannot be told apart from the next node's.
		void LoadUnitBinary(Unit& unit, file::InFileStream& stream)
		{
			// A stream yields zeros past its end: a cut header would read as an empty unit.
			const std::size_t scalarSize = sizeof(std::uint32_t) * (stream.IsDebug() ? 2 : 1);
			auto requireData = [&stream](std::size_t bytes, const char* field) {
				if (stream.GetRemaining().Size() < bytes)
					throw file::FileException(sys::format("The unit's data ends before {}.", field));
			};
			requireData(2 * scalarSize, "its UID and node count");
			unit.SetUID(stream.ReadUInt());
			const std::uint32_t count = stream.ReadUInt();
			std::vector<sys::Pointer<BinaryNode>> loaded;
			for (std::uint32_t index = 0; index < count; ++index)
			{
				requireData(1, "a node");
				const std::u16string name = stream.ReadWideString();
				sys::Pointer<BinaryNode> node = OnCreateNodeBinary(name, stream);
				if (!node)
					throw file::FileException(sys::format("The node '{}' cannot be created.", sys::narrowString(sys::WStringView(name))));
				node->SetUID(stream.ReadUInt());
				loaded.push_back(std::move(node));
			}
			for (sys::Pointer<BinaryNode>& node : loaded)
			{
				stream.ReadCustomValueCheck(node->GetUID());
				for (BinaryPinType kind : BINARY_CONNECTION_KINDS)
				{
					BinaryTargets targets = stream.ReadArray<InputTarget, std::uint8_t>();
					OnReadInputPinsBinary(*node, kind, targets, stream);
					node->SetupConnections(kind, std::move(targets));
				}
			}
			for (sys::Pointer<BinaryNode>& node : loaded)
			{
				stream.ReadCustomValueCheck(node->GetUID());
				OnLoadNodeBinary(*node, stream);
			}
			// The first node of a UID keeps it; a later one is dropped.
			for (sys::Pointer<BinaryNode>& node : loaded)
				if (!unit.FindNode(node->GetUID()))
					unit.AddNode(std::move(node));
			OnLoadUnitBinary(unit, stream);
		}

	protected:
		virtual std::vector<const BinaryNode*> OnQueryNodesToBuild(const Unit& unit) const = 0;
		virtual void OnStoreNodeBinary(const BinaryNode& node, file::OutFileStream& stream) const = 0;
		// Null when no node of that name can be made here.
		virtual sys::Pointer<BinaryNode> OnCreateNodeBinary(sys::WStringView name, file::InFileStream& stream) = 0;
		virtual void OnWriteInputPinsBinary(const BinaryNode&, BinaryPinType, sys::ArrayView<const InputTarget, std::uint8_t>, file::OutFileStream&) const {}
		virtual void OnReadInputPinsBinary(BinaryNode&, BinaryPinType, BinaryTargets&, file::InFileStream&) {}
		virtual void OnSaveNodeBinary(const BinaryNode&, file::OutFileStream&) const {}
		virtual void OnLoadNodeBinary(BinaryNode&, file::InFileStream&) {}
		virtual void OnSaveUnitBinary(const Unit&, file::OutFileStream&) const {}
		virtual void OnLoadUnitBinary(Unit&, file::InFileStream&) {}

	};
}
