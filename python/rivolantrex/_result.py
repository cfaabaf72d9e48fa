"""A fit's result: the batch tool's JSON entry of the fit, read through attributes.

Every object of the entry is a Record, so a field the entry has is an attribute
(``result.statistics.ssr``) and an item (``result["statistics"]["ssr"]``); nothing here
names the entry's fields but the few that get a shorter name or a view of their own.
"""


def _view(key, value):
    """The value of field `key` as the result shows it."""
    # A fit's parameters are objects; a flag's are names.
    if key == "parameters" and isinstance(value, list) and value \
            and isinstance(value[0], dict):
        return Parameters(value)
    if isinstance(value, dict):
        return _RECORDS.get(key, Record)(value)
    if isinstance(value, list):
        return [_view(key, item) for item in value]
    return value


class Record:
    """One object of the JSON entry, its fields as attributes and items."""

    __slots__ = ("_fields",)
    # Shorter names of fields: {name: field}.
    _aliases = {}

    def __init__(self, fields):
        self._fields = fields

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        key = self._aliases.get(name, name)
        try:
            return _view(key, self._fields[key])
        except KeyError:
            raise AttributeError(
                f"{type(self).__name__} has no field {name!r}") from None

    def __getitem__(self, key):
        return _view(key, self._fields[key])

    def __contains__(self, key):
        return key in self._fields

    def __iter__(self):
        return iter(self._fields)

    def __len__(self):
        return len(self._fields)

    def __eq__(self, other):
        return (isinstance(other, Record)
                and type(self) is type(other)
                and self._fields == other._fields)

    __hash__ = None

    def keys(self):
        return self._fields.keys()

    def get(self, key, default=None):
        return _view(key, self._fields[key]) if key in self._fields else default

    def __dir__(self):
        return sorted(set(object.__dir__(self)) | set(self._fields)
                      | set(self._aliases))

    def to_dict(self):
        """The object as plain dicts, lists and numbers (a copy)."""
        import copy
        return copy.deepcopy(self._fields)

    def __repr__(self):
        return f"{type(self).__name__}({self._fields!r})"


class Parameter(Record):
    """A parameter: value, standard_error (se), ci95_low (lower95), ci95_high
    (upper95), and with a profile its profile limits."""

    __slots__ = ()
    _aliases = {"se": "standard_error", "lower95": "ci95_low",
                "upper95": "ci95_high"}


class Flag(Record):
    """A trust flag: kind, message, and the parameters it names."""

    __slots__ = ()


_RECORDS = {"parameters": Parameter, "trust_flags": Flag}


class Parameters:
    """The parameters by name (``p["Km"]``) or by position (``p[0]``), in order."""

    __slots__ = ("_list",)

    def __init__(self, items):
        self._list = [Parameter(p) for p in items]

    def __getitem__(self, key):
        if isinstance(key, int):
            return self._list[key]
        for p in self._list:
            if p.name == key:
                return p
        raise KeyError(key)

    def __contains__(self, key):
        return any(p.name == key for p in self._list)

    def __iter__(self):
        return iter(self.keys())

    def __len__(self):
        return len(self._list)

    def keys(self):
        return [p.name for p in self._list]

    def values(self):
        return list(self._list)

    def items(self):
        return [(p.name, p) for p in self._list]

    def __repr__(self):
        return "Parameters(" + ", ".join(
            f"{p.name}={p.value!r}" for p in self._list) + ")"


class RefusedError(ValueError):
    """The data were not fitted; `reason` says why (the JSON entry's reason:
    kind and message, and what names the point or value), `report` holds what
    the batch tool printed before it stopped."""

    def __init__(self, reason, report=""):
        super().__init__(reason.get("message", "not fitted"))
        self.reason = Record(reason)
        self.report = report


def _number(v):
    return "not defined" if v is None else f"{v:.6g}"


class FitResult(Record):
    """One fit: the fields of the batch tool's JSON entry as attributes
    (``parameters``, ``statistics``, ``points``, ``iteration``, ...), ``flags``
    for its trust flags, ``verdict`` by name and ``report``, the text reports the
    batch tool prints for it. ``to_dict()`` is the JSON entry (without its file
    name: the data came from memory)."""

    __slots__ = ("_report",)

    def __init__(self, entry, report=""):
        super().__init__(entry)
        self._report = report

    @property
    def report(self):
        """The text reports, as the batch tool prints them for these data."""
        return self._report

    @property
    def flags(self):
        """The trust flags (the entry's trust_flags)."""
        return self.trust_flags

    @property
    def verdict(self):
        """The verdict on the optimum by name: the entry's own where it has one,
        else at_optimum or not_at_optimum as its first-order test found."""
        if "verdict" in self._fields:
            return self._fields["verdict"]
        return "at_optimum" if self._fields.get("optimum") else "not_at_optimum"

    def _parameter_lines(self):
        for p in self.parameters.values():
            yield (p.name, _number(p.value), _number(p.se), _number(p.lower95),
                   _number(p.upper95))

    def _flag_texts(self):
        texts = []
        for f in self.flags:
            names = f.get("parameters")
            texts.append(f.kind + (f" ({', '.join(names)})" if names else ""))
        return texts or ["none"]

    def _statistics_text(self):
        s = self.statistics
        return (f"R\u00b2 {_number(s.r_squared)}, SSR {_number(s.ssr)}, "
                f"AICc {_number(s.aicc)}")

    def __repr__(self):
        head = (f"<rivolantrex fit: {self.model_name}, {self.equation}; "
                f"{self.ndata} points, {self.dof} degrees of freedom>")
        rows = list(self._parameter_lines())
        width = max([len(r[0]) for r in rows] + [4])
        lines = [head]
        for name, value, se, low, high in rows:
            lines.append(f"  {name:<{width}}  {value:>12} \u00b1 {se:<12} "
                         f"95% [{low}, {high}]")
        lines.append("  " + self._statistics_text())
        lines.append(f"  verdict: {self.verdict}; trust flags: "
                     + "; ".join(self._flag_texts()))
        return "\n".join(lines)

    def _repr_html_(self):
        from html import escape
        cells = "".join(
            "<tr>" + "".join(f"<td>{escape(c)}</td>" for c in row) + "</tr>"
            for row in self._parameter_lines())
        return (f"<p><b>{escape(self.model_name)}</b>: "
                f"<code>{escape(self.equation)}</code>, {self.ndata} points, "
                f"{self.dof} degrees of freedom</p>"
                "<table><tr><th>parameter</th><th>value</th><th>standard error"
                "</th><th>95% low</th><th>95% high</th></tr>"
                f"{cells}</table>"
                f"<p>{escape(self._statistics_text())}<br>verdict: "
                f"{escape(self.verdict)}; trust flags: "
                f"{escape('; '.join(self._flag_texts()))}</p>")
