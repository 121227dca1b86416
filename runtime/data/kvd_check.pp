{ KVD-400 commissioning check.
  Reads the drive state, the active motor data set and the encoder feedback
  and shows a short report. Nothing is written to the drive. }
program KvdCheck;

const
  CRLF = #13#10;

var
  Report: string;
  Udc, Status, Fault, MotorSet, Estimated, Encoder, Deviation, Limit: integer;
  Prefix: string;

function Line(Name, Caption, Units: string): string;
var
  S: string;
begin
  if GetStrParam(Name, S) then
    Result := Caption + ': ' + S + ' ' + Units + CRLF
  else
    Result := Caption + ': no answer' + CRLF;
end;

begin
  Logw('KVD-400 check started');
  if not GetIntParam('DC_VOLTAGE', Udc) then
  begin
    Logw('KVD-400 check: no answer from the drive');
    ShowMessage('The drive does not answer. Check the line settings and the slave address.');
  end
  else
  begin
    Report := 'DC bus voltage: ' + IntToStr(Udc) + ' V' + CRLF;
    if (Udc < 450) or (Udc > 680) then
      Report := Report + '  WARNING: the DC bus voltage is outside 450 to 680 V' + CRLF;

    if GetParam('STATUS_WORD', Status) then
    begin
      if (Status and $10) <> 0 then
      begin
        if GetParam('FAULT_CODE', Fault) then
          Report := Report + 'Drive tripped, fault code ' + IntToStr(Fault) + CRLF
        else
          Report := Report + 'Drive tripped' + CRLF;
      end
      else if (Status and $02) <> 0 then
        Report := Report + 'Drive is running' + CRLF
      else
        Report := Report + 'Drive is stopped' + CRLF;
    end;

    Prefix := 'M1_';
    if GetParam('ACTIVE_MOTOR', MotorSet) then
      if MotorSet = 1 then
        Prefix := 'M2_';
    Report := Report + CRLF + 'Active motor data (' + Prefix + '):' + CRLF;
    Report := Report + Line(Prefix + 'P_NOM', '  Rated power', 'kW');
    Report := Report + Line(Prefix + 'U_NOM', '  Rated voltage', 'V');
    Report := Report + Line(Prefix + 'I_NOM', '  Rated current', 'A');
    Report := Report + Line(Prefix + 'N_NOM', '  Rated speed', 'rpm');
    Report := Report + Line(Prefix + 'COSPHI', '  Power factor', '');

    if GetIntParam('MOTOR_SPEED', Estimated) and GetIntParam('ENCODER_SPEED', Encoder) then
    begin
      Deviation := Estimated - Encoder;
      if Deviation < 0 then
        Deviation := -Deviation;
      if not GetIntParam('SPEED_DEV_LEVEL', Limit) then
        Limit := 150;
      Report := Report + CRLF + 'Speed estimated / encoder: ' + IntToStr(Estimated) + ' / ' +
        IntToStr(Encoder) + ' rpm' + CRLF;
      if Deviation > Limit then
        Report := Report + '  WARNING: check the encoder pulses (15.02) and direction (15.03)' + CRLF;
    end;

    ShowMessage(Report);
    Logw('KVD-400 check done');
  end;
end.
