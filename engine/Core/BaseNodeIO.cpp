#include "engine/Core/BaseNodeIO.h"

#include "engine/Core/NativeType.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Math/MathTypes.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <limits>
#include <string>

namespace vl::core
{
	namespace
	{
		constexpr sys::WStringView UID_KEY = u"UID";
		constexpr sys::WStringView POSITION_KEY = u"Position";
		constexpr sys::WStringView COMMENT_KEY = u"Comment";
		constexpr sys::WStringView LAST_CAMERA_KEY = u"LastCamera";
		constexpr sys::WStringView COMMENTS_KEY = u"Comments";
		constexpr sys::WStringView METRICS_KEY = u"Metrics";
		constexpr sys::WStringView TEXT_KEY = u"Text";
		constexpr sys::WStringView TARGET_KEY = u"Target";
		constexpr sys::WStringView SLOT_KEY = u"Slot";

		// The struct types of positions and comment boxes, registered on first use.
		TypeId vectorType()
		{
			static const TypeId type = (math::registerMathTypes(), typeIdOf<math::Vector2<int>>());
			return type;
		}

		TypeId rectType()
		{
			static const TypeId type = (math::registerMathTypes(), typeIdOf<math::Rect<int>>());
			return type;
		}

		// The text of a required scalar.
		sys::WStringView requiredText(const yaml::MapNode& map, sys::WStringView key)
		{
			const yaml::BaseNode& node = map.GetNode(key);
			if (const auto* value = node.As<yaml::ValueNode>())
				return value->GetValue();
			if (const auto* literal = node.As<yaml::LiteralTextNode>())
				return literal->GetValue();
			throw file::FileException(sys::format("The YAML node under the key '{}' is not a text.", key));
		}

		template <class T>
		T requiredNumber(const yaml::MapNode& map, sys::WStringView key)
		{
			return requiredText(map, key).ToInteger<T>();
		}

		const yaml::MapNode& requiredMap(const yaml::BaseNode& node, sys::WStringView key)
		{
			const auto* map = node.As<yaml::MapNode>();
			if (!map)
				throw file::FileException(sys::format("The YAML node under the key '{}' is not a map.", key));
			return *map;
		}

		const yaml::ListNode& requiredList(const yaml::BaseNode& node, sys::WStringView key)
		{
			const auto* list = node.As<yaml::ListNode>();
			if (!list)
				throw file::FileException(sys::format("The YAML node under the key '{}' is not a list.", key));
			return *list;
		}

		template <class T>
		T readStruct(TypeId type, const yaml::MapNode& map, sys::WStringView key)
		{
			const Variable value = VariableIO::FromNode(type, map, key, VariableParseContext());
			return *static_cast<const T*>(value.GetDataPointer());
		}

		void writeTargetDirect(InputTarget target, yaml::MapNode& map)
		{
			map.SetFlow(true);
			if (target == BaseNode::INVALID_TARGET)
				return;
			map.AddInt(yaml::Key(UID_KEY), target.m_node);
			map.AddInt(yaml::Key(SLOT_KEY), target.m_pin);
		}
	}

	void BaseNodeIO::SaveBaseNode(const BaseNode& node, yaml::MapNode& map)
	{
		map.AddInt(yaml::Key(UID_KEY), node.GetUID());
		const math::Vector2<int> position = node.GetPosition();
		VariableIO::ToNode(ConstVariableView(&position, vectorType()), POSITION_KEY, map);
		map.AddValue(yaml::Key(COMMENT_KEY), node.GetComment(), yaml::Quotation::Single);
	}

	void BaseNodeIO::LoadBaseNode(BaseNode& node, std::uint32_t uid, const yaml::MapNode& map)
	{
		node.SetUID(uid);
		node.SetPosition(readStruct<math::Vector2<int>>(vectorType(), map, POSITION_KEY));
		node.SetComment(requiredText(map, COMMENT_KEY).ToString());
	}

	void BaseNodeIO::SaveBaseUnit(const BaseNodeUnit& unit, yaml::MapNode& map)
	{
		map.AddInt(yaml::Key(UID_KEY), unit.GetUID());
		const math::Vector2<int> camera = unit.GetLastCamera();
		VariableIO::ToNode(ConstVariableView(&camera, vectorType()), LAST_CAMERA_KEY, map);
	}

	void BaseNodeIO::LoadBaseUnit(BaseNodeUnit& unit, const yaml::MapNode& map)
	{
		unit.SetUID(requiredNumber<std::uint32_t>(map, UID_KEY));
		unit.SetLastCamera(readStruct<math::Vector2<int>>(vectorType(), map, LAST_CAMERA_KEY));
	}

	void BaseNodeIO::SaveComments(const BaseNodeUnit& unit, yaml::MapNode& map)
	{
		yaml::ListNode& list = map.AddList(yaml::Key(COMMENTS_KEY));
		sys::Vector<const BaseComment*, std::uint32_t> comments;
		comments.Reserve(unit.GetComments().size());
		for (const auto& [uid, comment] : unit.GetComments())
			comments.EmplaceBack(comment.Get());
		std::sort(comments.begin(), comments.end(), [](const BaseComment* a, const BaseComment* b) { return a->GetUID() < b->GetUID(); });
		for (const BaseComment* comment : comments)
		{
			yaml::MapNode& item = list.AddMap();
			item.AddInt(yaml::Key(UID_KEY), comment->GetUID());
			const math::Rect<int> metrics = comment->GetMetrics();
			VariableIO::ToNode(ConstVariableView(&metrics, rectType()), METRICS_KEY, item);
			item.AddValue(yaml::Key(TEXT_KEY), comment->GetText(), yaml::Quotation::Single);
		}
	}

	void BaseNodeIO::LoadComments(BaseNodeUnit& unit, const yaml::MapNode& map)
	{
		const yaml::BaseNode* node = map.GetNodeSafe(COMMENTS_KEY);
		if (!node)
			return;
		for (const yaml::MapNode& item : yaml::TypeList<yaml::MapNode>(&requiredList(*node, COMMENTS_KEY)))
		{
			const std::uint32_t uid = requiredNumber<std::uint32_t>(item, UID_KEY);
			const math::Rect<int> metrics = readStruct<math::Rect<int>>(rectType(), item, METRICS_KEY);
			unit.AddComment(metrics, uid).SetText(requiredText(item, TEXT_KEY).ToString());
		}
	}

	yaml::MapNode& BaseNodeIO::SaveTarget(InputTarget target, yaml::ListNode& list)
	{
		yaml::MapNode& item = list.AddMap();
		writeTargetDirect(target, item.AddMap(yaml::Key(TARGET_KEY)));
		return item;
	}

	yaml::MapNode& BaseNodeIO::SaveTargetDirect(InputTarget target, yaml::ListNode& list)
	{
		yaml::MapNode& item = list.AddMap(true);
		writeTargetDirect(target, item);
		return item;
	}

	InputTarget BaseNodeIO::LoadTarget(const yaml::MapNode& map)
	{
		return LoadTargetDirect(requiredMap(map.GetNode(TARGET_KEY), TARGET_KEY), 2);
	}

	InputTarget BaseNodeIO::LoadTargetDirect(const yaml::MapNode& map, std::uint32_t formVersion)
	{
		if (map.IsEmpty())
			return BaseNode::INVALID_TARGET;
		const std::uint32_t node = requiredNumber<std::uint32_t>(map, formVersion == 1 ? TARGET_KEY : UID_KEY);
		return InputTarget(node, requiredNumber<std::uint8_t>(map, SLOT_KEY));
	}

	sys::Vector<yaml::MapNode*, std::uint8_t> BaseNodeIO::WriteInputSlots(sys::ArrayView<const InputTarget, std::uint8_t> targets, yaml::MapNode& map,
																		  sys::WStringView key)
	{
		yaml::ListNode& list = map.AddList(yaml::Key(key.ToString()));
		sys::Vector<yaml::MapNode*, std::uint8_t> items;
		items.Reserve(targets.Size());
		for (const InputTarget& target : targets)
			items.EmplaceBack(&SaveTarget(target, list));
		return items;
	}

	BaseNodeIO::InputSlots BaseNodeIO::ReadInputSlots(const yaml::MapNode& map, sys::WStringView key, std::uint32_t formVersion)
	{
		const yaml::ListNode& list = requiredList(map.GetNode(key), key);
		if (list.Size() > std::numeric_limits<std::uint8_t>::max())
			throw file::FileException(sys::format("The pin list under the key '{}' holds {} inputs; a node has at most 255.", key, list.Size()));
		const yaml::TypeList<yaml::MapNode> items(&list);
		sys::Vector<InputTarget, std::uint8_t> targets;
		targets.Reserve(list.Size());
		for (const yaml::MapNode& item : items)
			targets.EmplaceBack(formVersion == 1 ? LoadTargetDirect(item, 1) : LoadTarget(item));
		return {items, std::move(targets)};
	}
}
