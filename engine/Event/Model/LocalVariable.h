#pragma once
// A local variable declared by a method body: name, type and default value,
// the method it belongs to and, once the class's runtime is built, its
// runtime description. `changed` tells the node types showing it about a new
// name or type.

#include "engine/Core/Signal.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::core
{
	class ConstVariableView;
	class VariableView;
}

namespace vl::event
{
	class Method;
	// Owned by the runtime data.
	class RuntimeLocalVariable;

	class LocalVariable
	{
	public:
		LocalVariable(std::u16string name, core::Variable value, const Method& method) noexcept;
		LocalVariable(std::u16string name, core::TypeId type, const Method& method);
		// Name and value for another method; no listeners, no runtime.
		LocalVariable(const LocalVariable& other, const Method& method);
		LocalVariable(const LocalVariable&) = delete;
		LocalVariable& operator=(const LocalVariable&) = delete;

		sys::WStringView GetName() const noexcept { return m_name; }
		const Method& GetMethod() const noexcept { return *m_pMethod; }
		bool BelongsToMethod(const Method& method) const noexcept { return m_pMethod == &method; }
		core::VariableType GetType() const noexcept { return m_value.GetType(); }
		core::TypeId GetTypeId() const noexcept { return m_value.GetTypeId(); }
		bool IsArray() const noexcept { return m_value.IsArray(); }
		core::VariableView GetVariable() noexcept;
		core::ConstVariableView GetVariable() const noexcept;
		const RuntimeLocalVariable& GetRuntime() const noexcept { return *m_pRuntime; }
		// Null until the class's runtime is built.
		const RuntimeLocalVariable* TryGetRuntime() const noexcept { return m_pRuntime; }

		void SetName(std::u16string name);
		// An equal type does nothing.
		void SetType(core::TypeId type);
		void SetValue(core::ConstVariableView value);
		void SetRuntime(const RuntimeLocalVariable* runtime) noexcept { m_pRuntime = runtime; }

		core::Signal<> changed;

	private:
		core::Variable m_value;
		std::u16string m_name;
		const Method* m_pMethod;
		const RuntimeLocalVariable* m_pRuntime = nullptr;
	};
}
