#pragma once
// A variable together with a typed handle on its value (a Struct that refers
// to the variable's storage). The handle is rebuilt when the container moves,
// since an inline value moves with the variable.

#include "engine/Core/Struct.h"
#include "engine/Core/Variable.h"

#include <utility>

namespace vl::core
{
	template <class T>
	class VariableContainer
	{
	public:
		explicit VariableContainer(Variable&& variable) noexcept : m_variable(std::move(variable)), m_value(MakeValue()) {}
		VariableContainer(VariableContainer&& other) noexcept : m_variable(std::move(other.m_variable)), m_value(MakeValue()) {}
		VariableContainer(const VariableContainer& other) : m_variable(other.m_variable), m_value(MakeValue()) {}
		VariableContainer& operator=(VariableContainer&& other) noexcept
		{
			m_variable = std::move(other.m_variable);
			m_value = MakeValue();
			return *this;
		}
		VariableContainer& operator=(const VariableContainer& other)
		{
			m_variable = other.m_variable;
			m_value = MakeValue();
			return *this;
		}

		Variable& GetVariable() noexcept { return m_variable; }
		const Variable& GetVariable() const noexcept { return m_variable; }
		// Hands the variable out; the handle must not be used afterwards.
		Variable ExtractVariable() noexcept { return std::move(m_variable); }
		T& GetValue() noexcept { return m_value; }
		const T& GetValue() const noexcept { return m_value; }

	private:
		T MakeValue() noexcept { return T(m_variable.GetDataPointer(), m_variable.GetObjectType()); }

		Variable m_variable;
		T m_value;
	};
}
