#!/usr/bin/env python3
"""Evaluates calculator expressions, one a line on stdin, with Python's own
parser and float arithmetic, and prints one answer a line: the value as
"%.10g" (or True/False for a comparison or logic at the top), or ERR: and
the kind of failure (syntax, zero, invalid, overflow)."""
import ast
import math
import sys

FUNCS = {
    'abs': (1, abs), 'arccos': (1, math.acos), 'arcsin': (1, math.asin), 'arctan': (1, math.atan),
    'ceil': (1, lambda x: float(math.ceil(x))), 'floor': (1, lambda x: float(math.floor(x))),
    'cos': (1, math.cos), 'sin': (1, math.sin), 'tan': (1, math.tan),
    'cosh': (1, math.cosh), 'sinh': (1, math.sinh), 'tanh': (1, math.tanh),
    'exp': (1, math.exp), 'frac': (1, lambda x: x - math.trunc(x)), 'hypot': (2, math.hypot),
    'ln': (1, None), 'log10': (1, None), 'log2': (1, None),
    'max': (2, lambda a, b: a if a >= b else b), 'min': (2, lambda a, b: a if a <= b else b),
    'pi': (0, lambda: math.pi), 'power': (2, None), 'round': (1, lambda x: float(round(x))),
    'sqr': (1, lambda x: x * x), 'sqrt': (1, math.sqrt), 'trunc': (1, lambda x: float(math.trunc(x))),
}
LOGS = {'ln': math.log, 'log10': math.log10, 'log2': math.log2}


class Zero(Exception):
    pass


class Invalid(Exception):
    pass


class Overflow(Exception):
    pass


def checked(v):
    if math.isnan(v):
        raise Invalid()
    if math.isinf(v):
        raise Overflow()
    return v


def power(a, b):
    if a == 0 and b < 0:
        raise Zero()
    try:
        return checked(math.pow(a, b))
    except ValueError:
        raise Invalid()
    except OverflowError:
        raise Overflow()


def ev(n):
    if isinstance(n, ast.Expression):
        return ev(n.body)
    if isinstance(n, ast.Constant) and isinstance(n.value, (int, float)) and not isinstance(n.value, bool):
        return checked(float(n.value))
    if isinstance(n, ast.UnaryOp):
        v = ev(n.operand)
        if isinstance(n.op, ast.USub):
            return -v
        if isinstance(n.op, ast.UAdd):
            return v
        if isinstance(n.op, ast.Not):
            return 1.0 if v == 0 else 0.0
    if isinstance(n, ast.BinOp):
        a = ev(n.left)
        b = ev(n.right)
        if isinstance(n.op, ast.Add):
            return checked(a + b)
        if isinstance(n.op, ast.Sub):
            return checked(a - b)
        if isinstance(n.op, ast.Mult):
            return checked(a * b)
        if isinstance(n.op, ast.Div):
            if b == 0:
                raise Zero()
            return checked(a / b)
        if isinstance(n.op, ast.Pow):
            return power(a, b)
    if isinstance(n, ast.Compare) and len(n.ops) == 1:
        a = ev(n.left)
        b = ev(n.comparators[0])
        op = n.ops[0]
        table = {ast.Lt: a < b, ast.LtE: a <= b, ast.Gt: a > b, ast.GtE: a >= b, ast.Eq: a == b, ast.NotEq: a != b}
        for k, v in table.items():
            if isinstance(op, k):
                return 1.0 if v else 0.0
    if isinstance(n, ast.BoolOp):
        vals = [ev(v) for v in n.values]
        if isinstance(n.op, ast.And):
            return 1.0 if all(v != 0 for v in vals) else 0.0
        return 1.0 if any(v != 0 for v in vals) else 0.0
    if isinstance(n, ast.Call) and isinstance(n.func, ast.Name) and not n.keywords and n.func.id in FUNCS:
        count, fn = FUNCS[n.func.id]
        if len(n.args) != count:
            raise SyntaxError()
        args = [ev(a) for a in n.args]
        name = n.func.id
        if name in LOGS:
            if not args[0] > 0:
                raise Invalid()
            return checked(LOGS[name](args[0]))
        if name == 'power':
            return power(args[0], args[1])
        try:
            return checked(float(fn(*args)))
        except ValueError:
            raise Invalid()
        except OverflowError:
            raise Overflow()
    raise SyntaxError()


def logical(n):
    # A unary plus changes nothing, not even what the value is.
    while isinstance(n, ast.UnaryOp) and isinstance(n.op, ast.UAdd):
        n = n.operand
    return isinstance(n, (ast.Compare, ast.BoolOp)) or (isinstance(n, ast.UnaryOp) and isinstance(n.op, ast.Not))


def answer(text):
    # The calculator's operators in Python's spelling; a bare "pi" is the
    # function without arguments.
    src = text.replace('^', '**').replace('<>', '\x03')
    src = src.replace('<=', '\x01').replace('>=', '\x02').replace('=', '==')
    src = src.replace('\x01', '<=').replace('\x02', '>=').replace('\x03', '!=')
    src = src.replace('pi()', 'pi').replace('pi', 'pi()')
    try:
        tree = ast.parse(src, mode='eval')
    except SyntaxError:
        return 'ERR:syntax'
    try:
        v = ev(tree)
    except SyntaxError:
        return 'ERR:syntax'
    except Zero:
        return 'ERR:zero'
    except Invalid:
        return 'ERR:invalid'
    except Overflow:
        return 'ERR:overflow'
    if logical(tree.body):
        if -0.1 < v < 0.1:
            return 'False'
        if 0.9 < v < 1.1:
            return 'True'
    # A zero shows without its sign.
    return '%.10g' % (v + 0.0)


for line in sys.stdin:
    print(answer(line.rstrip('\n')))
