<table border="1" cellspacing="0" cellpadding="3" width="100%">
<tr><td width="22%"><b>{PNAME}</b></td><td colspan="3"><b>{PTITLE}</b></td></tr>
<tr><td>Address</td><td>{ADDR}</td><td>Units</td><td>{UNITS}</td></tr>
<tr><td>Minimum</td><td>{MIN}</td><td>Maximum</td><td>{MAX}</td></tr>
<tr><td>Default</td><td>{DEFAULT}</td><td>Resolution</td><td>{RES}</td></tr>
<tr><td>Decimals</td><td>{DECIMAL}</td><td>Scaling</td><td>{FORM}</td></tr>
<tr><td>Coefficients</td><td colspan="3">A = {A}, B = {B}</td></tr>
<tr><td>Description</td><td colspan="3">{REM}</td></tr>
</table>
