#include "engine/Core/NodeGraph.h"

#include "sdk/File/FileStream.h"

#include <cstring>

namespace vl::core
{
	void InputTarget::ToFileBinary(file::OutFileStream& stream) const { stream.WriteValue(*this); }

	InputTarget InputTarget::FromFileBinary(file::InFileStream& stream)
	{
		stream.CheckDebugSize(sizeof(InputTarget));
		const sys::StringView rest = stream.GetRemaining();
		if (rest.Size() < sizeof(InputTarget))
		{
			stream.SetPosition(stream.GetSize());
			return InputTarget();
		}
		InputTarget target;
		std::memcpy(&target.m_node, rest.Data(), sizeof(target.m_node));
		std::memcpy(&target.m_pin, rest.Data() + sizeof(target.m_node), sizeof(target.m_pin));
		stream.SetPosition(stream.GetPosition() + sizeof(InputTarget));
		return target;
	}

	bool checkInputVector(sys::Vector<InputTarget, std::uint8_t>& targets, std::uint8_t count)
	{
		const bool removed = targets.Size() > count;
		targets.Resize(count, InputTarget());
		return removed;
	}

	void writeInputTargets(file::OutFileStream& stream, sys::ArrayView<const InputTarget, std::uint8_t> targets)
	{
		stream.WriteArrayView(targets);
	}

	sys::ArrayView<const InputTarget, std::uint8_t> readInputTargets(file::InFileStream& stream)
	{
		return stream.ReadArrayView<InputTarget, std::uint8_t>();
	}

	BaseNodeUnit::BaseNodeUnit(const BaseNodeUnit& other) : m_uid(other.m_uid) { CloneComments(other); }

	BaseNodeUnit& BaseNodeUnit::operator=(const BaseNodeUnit& other)
	{
		if (this != &other)
		{
			CloneComments(other);
			m_uid = other.m_uid;
			m_lastCamera = other.m_lastCamera;
		}
		return *this;
	}

	void BaseNodeUnit::CloneComments(const BaseNodeUnit& other)
	{
		Comments clones;
		clones.reserve(other.m_mComments.size());
		for (const auto& [uid, comment] : other.m_mComments)
			clones.emplace(uid, comment->Clone());
		m_mComments = std::move(clones);
	}

	BaseComment& BaseNodeUnit::AddComment(sys::Pointer<BaseComment>&& comment)
	{
		const std::uint32_t uid = comment->GetUID();
		return *m_mComments.try_emplace(uid, std::move(comment)).first->second;
	}

	BaseComment& BaseNodeUnit::AddComment(math::Rect<int> metrics, std::uint32_t uid)
	{
		const auto found = m_mComments.find(uid);
		if (found != m_mComments.end())
			return *found->second;
		return *m_mComments.emplace(uid, sys::makePointer<BaseComment>(metrics, uid)).first->second;
	}
}
