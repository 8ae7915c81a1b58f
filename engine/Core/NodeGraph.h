#pragma once
// The base that every kind of editable graph shares (script, material,
// behaviour-tree, render graphs ...): nodes with an identifier, an editor
// position and a comment; references from an input to an output pin of
// another node; free comment boxes; and the graph unit that hands out
// identifiers and remembers where the editor view last looked.
//
// Binary form (engine binary stream): an InputTarget is one 8-byte scalar
// (node uint32, pin byte, three zero bytes); a list of them is an array with
// a one-byte count and element size 8; UIDs are uint32 scalars.

#include "engine/Core/Hash.h"
#include "engine/Math/Rect.h"
#include "engine/Math/Vector2.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::core
{
	inline constexpr std::uint32_t NO_NODE = 0xFFFFFFFF;
	inline constexpr std::uint8_t NO_PIN = 0xFF;

	// The output pin of another node that feeds an input.
	struct InputTarget
	{
		std::uint32_t m_node = NO_NODE;
		std::uint8_t m_pin = NO_PIN;
		// Written to files as they are: kept zero so that files do not depend
		// on stale memory. Readers ignore them.
		std::uint8_t m_padding[3] = {};

		constexpr InputTarget() noexcept = default;
		constexpr InputTarget(std::uint32_t node, std::uint8_t pin) noexcept : m_node(node), m_pin(pin) {}

		friend constexpr bool operator==(const InputTarget& a, const InputTarget& b) noexcept { return a.m_node == b.m_node && a.m_pin == b.m_pin; }

		// The node moved by `offset`; a target without node stays as it is.
		constexpr InputTarget ByIdOffset(std::uint32_t offset) const noexcept
		{
			return m_node == NO_NODE ? *this : InputTarget(m_node + offset, m_pin);
		}
		constexpr void Clear() noexcept { *this = InputTarget(); }
		constexpr bool IsCleared() const noexcept { return *this == InputTarget(); }

		// One 8-byte scalar. Reading with fewer than 8 bytes left gives the
		// cleared target and leaves the stream at its end.
		void ToFileBinary(file::OutFileStream& stream) const;
		static InputTarget FromFileBinary(file::InFileStream& stream);
	};

	static_assert(sizeof(InputTarget) == 8 && std::is_trivially_copyable_v<InputTarget>, "a target is stored as its 8 bytes");

	// Resizes to `count`, new entries cleared; true when entries were removed.
	bool checkInputVector(sys::Vector<InputTarget, std::uint8_t>& targets, std::uint8_t count);

	// A list of targets as an array with a one-byte count.
	void writeInputTargets(file::OutFileStream& stream, sys::ArrayView<const InputTarget, std::uint8_t> targets);
	// A view into the stream's data (not aligned: read its elements by copy);
	// empty when the elements run past the end.
	sys::ArrayView<const InputTarget, std::uint8_t> readInputTargets(file::InFileStream& stream);

	class BaseNode
	{
	public:
		static constexpr InputTarget INVALID_TARGET{};

		BaseNode() = default;
		BaseNode(const BaseNode&) = default;
		BaseNode& operator=(const BaseNode&) = default;
		virtual ~BaseNode() = default;

		std::uint32_t GetUID() const noexcept { return m_uid; }
		void SetUID(std::uint32_t uid) noexcept { m_uid = uid; }
		math::Vector2<int> GetPosition() const noexcept { return m_position; }
		void SetPosition(math::Vector2<int> position) noexcept { m_position = position; }
		sys::WStringView GetComment() const noexcept { return m_comment; }
		void SetComment(std::u16string comment) noexcept { m_comment = std::move(comment); }

		InputTarget MakeTarget(std::uint8_t pin) const noexcept { return InputTarget(m_uid, pin); }

	private:
		std::uint32_t m_uid = NO_NODE;
		math::Vector2<int> m_position;
		std::u16string m_comment;
	};

	// A comment box of a graph; the first two metrics are its position.
	class BaseComment
	{
	public:
		BaseComment(math::Rect<int> metrics, std::uint32_t uid) noexcept : m_metrics(metrics), m_uid(uid) {}
		virtual ~BaseComment() = default;

		// A new comment with the same metrics, text and UID.
		virtual sys::Pointer<BaseComment> Clone() const { return sys::Pointer<BaseComment>(new BaseComment(*this)); }

		math::Rect<int> GetMetrics() const noexcept { return m_metrics; }
		void SetMetrics(math::Rect<int> metrics) noexcept { m_metrics = metrics; }
		void SetPosition(math::Vector2<int> position) noexcept
		{
			m_metrics.x = position.x;
			m_metrics.y = position.y;
		}
		sys::WStringView GetText() const noexcept { return m_text; }
		void SetText(std::u16string text) noexcept { m_text = std::move(text); }
		std::uint32_t GetUID() const noexcept { return m_uid; }
		void SetUID(std::uint32_t uid) noexcept { m_uid = uid; }

	protected:
		BaseComment(const BaseComment&) = default;
		BaseComment& operator=(const BaseComment&) = default;

	private:
		math::Rect<int> m_metrics;
		std::u16string m_text;
		std::uint32_t m_uid;
	};

	// One graph: the next identifier to hand out, the comment boxes by UID and
	// the editor's last view position.
	class BaseNodeUnit
	{
	public:
		using Comments = sys::HashMap<std::uint32_t, sys::Pointer<BaseComment>>;

		BaseNodeUnit() noexcept = default;
		explicit BaseNodeUnit(std::uint32_t uid) noexcept : m_uid(uid) {}
		// Clones of the comments; a copy starts at the camera (0, 0).
		BaseNodeUnit(const BaseNodeUnit& other);
		// Clones of the comments; the camera is copied too.
		BaseNodeUnit& operator=(const BaseNodeUnit& other);
		BaseNodeUnit(BaseNodeUnit&&) noexcept = default;
		BaseNodeUnit& operator=(BaseNodeUnit&&) noexcept = default;
		virtual ~BaseNodeUnit() = default;

		// The current identifier; the next call gives the one after it.
		std::uint32_t GenerateNextUID() noexcept { return m_uid++; }
		std::uint32_t GetUID() const noexcept { return m_uid; }
		void SetUID(std::uint32_t uid) noexcept { m_uid = uid; }

		// Stores the comment under its UID unless one is stored there already;
		// then the stored one stays (and is returned) and the given one is
		// left with the caller.
		BaseComment& AddComment(sys::Pointer<BaseComment>&& comment);
		// A comment with empty text, stored the same way.
		BaseComment& AddComment(math::Rect<int> metrics, std::uint32_t uid);
		void RemoveComment(std::uint32_t uid) noexcept { m_mComments.erase(uid); }
		bool IsComment(std::uint32_t uid) const noexcept { return m_mComments.contains(uid); }
		const Comments& GetComments() const noexcept { return m_mComments; }
		// Deletes every comment; the UID counter and the camera stay.
		void Clear() noexcept { m_mComments.clear(); }

		math::Vector2<int> GetLastCamera() const noexcept { return m_lastCamera; }
		void SetLastCamera(math::Vector2<int> camera) noexcept { m_lastCamera = camera; }

	private:
		void CloneComments(const BaseNodeUnit& other);

		std::uint32_t m_uid = 0;
		Comments m_mComments;
		math::Vector2<int> m_lastCamera;
	};
}

template <>
struct std::hash<vl::core::InputTarget>
{
	// FNV-1a of the node's four bytes and of the pin byte, combined from seed 0.
	std::size_t operator()(const vl::core::InputTarget& target) const noexcept
	{
		const unsigned char node[4] = {static_cast<unsigned char>(target.m_node), static_cast<unsigned char>(target.m_node >> 8),
									   static_cast<unsigned char>(target.m_node >> 16), static_cast<unsigned char>(target.m_node >> 24)};
		std::uint64_t seed = 0;
		vl::sys::hashCombine(seed, vl::core::hashBytes(node, sizeof(node)));
		vl::sys::hashCombine(seed, vl::core::hashBytes(&target.m_pin, 1));
		return static_cast<std::size_t>(seed);
	}
};
