#include "engine/Core/Variable.h"

#include "engine/Core/Object.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Core/VariableView.h"

#include <cstring>
#include <new>

namespace vl::core
{
	void Variable::InitDefault()
	{
		if (!m_type.IsValid())
		{
			SetToInplace();
			return;
		}
		SetupPointer(m_type.SizeOf());
		try
		{
			impl::initDefaultValue(m_type, m_pData);
		}
		catch (...)
		{
			ReleaseStorage();
			throw;
		}
	}

	Variable::Variable(TypeId type, InitializeToZeroT) : m_type(type)
	{
		SetupPointer(type.SizeOf());
		std::memset(m_pData, 0, type.SizeOf());
	}

	Variable::Variable(const Variable& other) : m_type(other.m_type)
	{
		if (!m_type.IsValid())
		{
			SetToInplace();
			return;
		}
		SetupPointer(m_type.SizeOf());
		InitCopyData(other.m_pData);
	}

	Variable::Variable(ConstVariableView view) : m_type(view.GetTypeId())
	{
		if (!m_type.IsValid())
		{
			SetToInplace();
			return;
		}
		SetupPointer(m_type.SizeOf());
		InitCopyData(view.GetDataPointer());
	}

	Variable::Variable(VariableView view) : Variable(ConstVariableView(view)) {}

	Variable& Variable::operator=(Variable&& other) noexcept
	{
		if (this != &other)
		{
			DeleteData();
			m_type = other.m_type;
			InitMoveData(std::move(other));
		}
		return *this;
	}

	Variable& Variable::operator=(const Variable& other) { return *this = ConstVariableView(other); }

	Variable& Variable::operator=(ConstVariableView view)
	{
		if (view.GetDataPointer() == m_pData)
			return *this;
		// The copy is made first: the view may point into the own value (an
		// array element, a struct member), and a failed copy keeps the old value.
		Variable copy(view);
		return *this = std::move(copy);
	}

	Variable& Variable::operator=(VariableView view) { return *this = ConstVariableView(view); }

	void Variable::SetValue(Variable&& other)
	{
		if (this != &other)
			impl::moveValue(m_type, m_pData, other.m_pData);
	}

	void Variable::SetValue(const Variable& other) { impl::copyValue(m_type, m_pData, other.m_pData); }

	void Variable::SetValue(ConstVariableView view) { impl::copyValue(m_type, m_pData, view.GetDataPointer()); }

	void Variable::SetValue(VariableView view) { SetValue(ConstVariableView(view)); }

	bool Variable::IsDefault() const { return !m_type.IsValid() || impl::isDefaultValue(m_type, m_pData); }

	VariableView Variable::ToView() noexcept { return VariableView(m_pData, m_type); }

	ConstVariableView Variable::ToView() const noexcept { return ConstVariableView(m_pData, m_type); }

	Variable::operator VariableView() noexcept { return ToView(); }

	Variable::operator ConstVariableView() const noexcept { return ToView(); }

	bool Variable::operator==(ConstVariableView view) const
	{
		if (m_type != view.GetTypeId())
			return false;
		return !m_type.IsValid() || impl::valuesEqual(m_type, m_pData, view.GetDataPointer());
	}

	bool Variable::operator==(VariableView view) const { return *this == ConstVariableView(view); }

	bool Variable::operator==(const Variable& other) const { return *this == other.ToView(); }

	bool Variable::AreValuesEqual(ConstVariableView view) const
	{
		return !m_type.IsValid() || impl::valuesEqual(m_type, m_pData, view.GetDataPointer());
	}

	std::uint64_t Variable::ValueHash() const { return m_type.IsValid() ? impl::hashValue(m_type, m_pData) : 0; }

	std::uint64_t Variable::FullHash() const
	{
		std::uint64_t hash = ValueHash();
		sys::hashCombine(hash, m_type.AsInt());
		return hash;
	}

	Variable Variable::FromObject(const Object& object)
	{
		Variable result(TypeId(VariableType::Object, object.GetSpecificType().GetId(), false, object.GetSubType()), sizeof(void*));
		object.InitToPointer(result.m_pData);
		return result;
	}

	void Variable::SetupPointer(std::uint64_t size)
	{
		if (size <= RESERVED)
			m_pData = m_buffer;
		else
			m_pData = ::operator new(size);
	}

	void Variable::InitCopyData(const void* source)
	{
		try
		{
			impl::initCopyValue(m_type, m_pData, source);
		}
		catch (...)
		{
			ReleaseStorage();
			throw;
		}
	}

	void Variable::InitMoveData(Variable&& other) noexcept
	{
		if (other.IsInplace())
		{
			// Inline values are relocatable: their bytes move, nothing runs.
			std::memcpy(m_buffer, other.m_buffer, RESERVED);
			m_pData = m_buffer;
		}
		else
			m_pData = other.m_pData;
		other.m_type = TypeId::Empty();
		other.m_pData = other.m_buffer;
	}

	void Variable::CopyInplace(const Variable& other) noexcept
	{
		std::memcpy(m_buffer, other.m_buffer, RESERVED);
	}

	void Variable::DeleteData() noexcept
	{
		if (m_type.IsValid())
			impl::destroyValue(m_type, m_pData);
		ReleaseStorage();
	}

	void Variable::ReleaseStorage() noexcept
	{
		if (m_pData && !IsInplace())
			::operator delete(m_pData);
		m_pData = m_buffer;
	}
}
