#include "engine/Event/Bytecode/SourceLineMapping.h"

#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/UnitContext.h"

#include <stdexcept>

namespace vl::event
{
	namespace
	{
		constexpr std::size_t SourceScopeNotFound = static_cast<std::size_t>(-1);

		std::size_t findScopeSeparator(sys::WStringView text) noexcept
		{
			for (std::size_t i = 0; i + 1 < text.Size(); ++i)
				if (text[i] == u':' && text[i + 1] == u':')
					return i;
			return SourceScopeNotFound;
		}

		std::size_t findScopeChar(sys::WStringView text, char16_t c) noexcept
		{
			for (std::size_t i = 0; i < text.Size(); ++i)
				if (text[i] == c)
					return i;
			return SourceScopeNotFound;
		}

		bool sameScopeText(sys::WStringView a, sys::WStringView b) noexcept
		{
			if (a.Size() != b.Size())
				return false;
			for (std::size_t i = 0; i < a.Size(); ++i)
				if (a[i] != b[i])
					return false;
			return true;
		}
	}

	SourceScope::Data SourceScope::GetData() const noexcept
	{
		Data data;
		sys::WStringView head = name;
		sys::WStringView method;
		if (const std::size_t separator = findScopeSeparator(name); separator != SourceScopeNotFound)
		{
			head = sys::WStringView(name.Data(), separator);
			method = sys::WStringView(name.Data() + separator + 2, name.Size() - separator - 2);
		}
		data.blockName = head;
		if (const std::size_t dot = findScopeChar(head, u'.'); dot != SourceScopeNotFound)
		{
			data.blockName = sys::WStringView(head.Data(), dot);
			data.instanceName = sys::WStringView(head.Data() + dot + 1, head.Size() - dot - 1);
		}

		std::size_t size = method.Size();
		if (callType == 1)
		{
			if (size > 9)
				size -= 10;
		}
		else if (callType == 2 || callType == 3)
		{
			while (size > 0 && ((method[size - 1] >= u'0' && method[size - 1] <= u'9') || method[size - 1] == u'_'))
				--size;
			if (size > 17)
				size -= 18;
		}
		method = sys::WStringView(method.Data(), size);
		if (const std::size_t angle = findScopeChar(method, u'<'); angle != SourceScopeNotFound)
			method = sys::WStringView(method.Data(), angle);
		data.methodName = method;
		return data;
	}

	bool SourceScope::BelongsTo(const UnitContext& context) const
	{
		if (frameType == 2)
			return false;
		const Data data = GetData();
		const Instance& instance = context.GetInstance();
		if (!sameScopeText(data.blockName, instance.GetBlockName()) || !sameScopeText(data.instanceName, instance.GetName()))
			return false;
		if (frameType == 0)
			return context.IsMain() && context.IsStatic() == (isStatic != 0);
		const Method* method = context.GetMethodSafe();
		const sys::WStringView methodName = method ? method->GetName() : sys::WStringView();
		return !methodName.IsEmpty() && sameScopeText(methodName, data.methodName);
	}

	void SourceLineMapping::Clear()
	{
		m_vLines.Clear();
		m_vLines.PushBack(SourceLineMappingEntry{});
		m_mCData.clear();
	}

	void SourceLineMapping::NextLine()
	{
		const SourceScope scope = m_vLines.Back().scope;
		m_vLines.PushBack(SourceLineMappingEntry{{}, scope});
	}

	const SourceLineMappingEntry* SourceLineMapping::GetCommandForLine(std::uint32_t line) const noexcept
	{
		return line < m_vLines.Size() ? &m_vLines[line] : nullptr;
	}

	void SourceLineMapping::AddCDataMapping(const BaseCDataEntry& entry, Sources sources)
	{
		auto& list = m_mCData[&entry];
		for (const InstructionCommandSourceMapping& source : sources)
		{
			bool known = false;
			for (const InstructionCommandSourceMapping& present : list)
				known = known || present == source;
			if (!known)
				list.PushBack(source);
		}
	}

	SourceLineMapping::Sources SourceLineMapping::GetSourcesForCData(const BaseCDataEntry& entry) const
	{
		const auto found = m_mCData.find(&entry);
		if (found == m_mCData.end())
			throw std::out_of_range("invalid unordered_map<K, T> key");
		return {found->second.Data(), found->second.Size()};
	}

	sys::Generator<unsigned int> SourceLineMapping::EnumLinesForCommand(const Command& command, const UnitContext& context) const
	{
		const std::uint32_t uid = command.GetUID();
		for (std::uint32_t line = 0; line < m_vLines.Size(); ++line)
		{
			const SourceLineMappingEntry& entry = m_vLines[line];
			if (!entry.scope.BelongsTo(context))
				continue;
			for (const InstructionCommandSourceMapping& source : entry.sources)
				if (source.sourceUID == uid)
				{
					co_yield line;
					break;
				}
		}
	}
}
